# The limits hold where the script really runs: what lies in its private folder is used only
# when the script made it, a limit it cannot keep switches off the reply it limits, and
# requests at the same moment cannot together pass a limit.
use strict;
use warnings;
use utf8;
use Test::More;
use Encode qw(decode);
use File::Temp qw(tempdir);
use MailerTest;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my @reply = (recipient => 'info@site.nl', reply => 1, replysubject => 'Bedankt', replymessage => 'We lezen het.');
my $root = $> == 0;
my $outside = tempdir('trust-outside-XXXXXX', TMPDIR => 1, CLEANUP => 1);

sub post {
    my ($script, $email, %req) = @_;
    clear_mails();
    my $res = run_cgi($script, type => 'application/x-www-form-urlencoded',
                      body => urlencode(email => $email || 'v@voorbeeld.nl', bericht => 'hallo'), %req);
    return ($res, [mails()]);
}

sub recipients { my @to = map { parse_mail($_->{raw})->{headers}{to}[0] } @{ $_[0] }; return \@to }

sub check_report {
    my ($out, $exit) = run_shell(@_);
    return (decode('UTF-8', $out), $exit);
}

# A victim outside the folder: a planted link must never write it, read it or remove it.
sub victim {
    my ($name) = @_;
    my $path = "$outside/$name";
    spew($path, "VICTIM\n");
    chmod 0600, $path;
    return $path;
}

sub untouched {
    my ($path, $what) = @_;
    ok(-e $path && slurp($path) eq "VICTIM\n", "$what: the file outside is untouched");
}

# Each attack plants its fault in a fresh script's private folder, then a visitor posts with
# a reply on: the form mail still goes to the site, no reply goes to the visitor, nothing is
# written through what was planted, and the check from a shell names it.
my @attacks = (
    [ 'a link in place of the budget file' => sub { symlink victim('sent'), "$_[0]/sent" }, 'sent' ],
    [ 'a link in place of the reply list' => sub { symlink victim('replies'), "$_[0]/replies" }, 'replies' ],
    [ 'a link in place of the key' => sub { symlink victim('key'), "$_[0]/key" }, 'key' ],
    [ 'a link in place of the spool lock' => sub { symlink victim('spool.lock'), "$_[0]/spool.lock" }, 'spool.lock' ],
    [ 'a link in place of the spool' => sub { mkdir "$outside/spool-target"; symlink "$outside/spool-target", "$_[0]/spool" },
      'spool', sub {
          my ($script) = @_;
          fail_mail_with(75);
          my ($res) = post($script);
          fail_mail_with(undef);
          is($res->{status}, 500, 'a mail that must wait cannot be kept: 500');
          is_deeply([glob("$outside/spool-target/*")], [], 'nothing written where the link points');
      } ],
    [ 'a dangling link in place of the budget file' => sub { symlink "$outside/made-by-link", "$_[0]/sent" }, 'sent',
      sub { ok(!-e "$outside/made-by-link", 'nothing was made where the link points') } ],
    [ 'a hard link in place of the budget file' => sub { link victim('sent'), "$_[0]/sent" }, 'sent' ],
    [ 'a hard link in place of the reply list' => sub { link victim('replies'), "$_[0]/replies" }, 'replies' ],
    [ 'a budget file open to others' => sub { spew("$_[0]/sent", ''); chmod 0644, "$_[0]/sent" }, 'sent' ],
    [ 'a folder in place of the budget file' => sub { mkdir "$_[0]/sent" }, 'sent' ],
    ($root ? (
    [ 'a budget file of another user' => sub { spew("$_[0]/sent", ''); chmod 0600, "$_[0]/sent"; chown scalar(getpwnam 'nobody'), -1, "$_[0]/sent" }, 'sent' ],
    [ 'a key of another user' => sub { spew("$_[0]/key", 'k' x 64); chmod 0600, "$_[0]/key"; chown scalar(getpwnam 'nobody'), -1, "$_[0]/key" }, 'key' ],
    ) : ()),
);

for my $attack (@attacks) {
    my ($what, $plant, $names, $more) = @$attack;
    subtest "$what: no reply, the form mail goes, the check names it" => sub {
        my $script = generate(@reply);
        my $dir = private_dir_of($script);
        mkdir $dir, 0700;
        $plant->($dir);
        my ($res, $mails) = post($script);
        is($res->{status}, 200, 'the visitor gets the thanks page');
        is_deeply(recipients($mails), ['info@site.nl'], 'only the form mail went, to the site');
        like($res->{stderr}, qr/\Q$names\E/, 'STDERR names what was planted');
        untouched("$outside/$names", $what) if -e "$outside/$names";
        $more->($script) if $more;
        my ($out, $exit) = check_report($script);
        is($exit, 1, 'the check: exit 1');
        like($out, qr/Privémap:.*\n\s+FOUT: niet bruikbaar: \S*\Q$names\E/, 'the check names it');
        like($out, qr/Antwoord aan bezoeker:\s+uit, zolang de privémap niet bruikbaar is/, 'and says replies are off');
    };
}

# Folders the script did not make, or that are not what they seem.
my @folders = (
    [ 'a file in the folder\'s place' => sub { spew($_[0], "VICTIM\n") }, qr/is not a folder/ ],
    [ 'a link to a folder in the folder\'s place' => sub { mkdir "$outside/linked"; symlink "$outside/linked", $_[0] },
      qr/is a symbolic link/ ],
    ($root ? ([ 'a folder made in advance by another user' => sub { mkdir $_[0], 0777; chown scalar(getpwnam 'nobody'), -1, $_[0] },
                qr/belongs to another user/ ]) : ()),
);
for my $case (@folders) {
    my ($what, $plant, $why) = @$case;
    subtest "$what: not used; the form mail goes, no reply" => sub {
        my $dir = "$outside/folder-" . $what =~ tr/a-z//cdr;
        my $script = generate(@reply, private => undef, PRIVATE_DIR => "'$dir'");
        $plant->($dir);
        my @before = -d $dir ? sort(glob("$dir/*")) : ();
        my ($res, $mails) = post($script);
        is($res->{status}, 200, 'thanks page');
        is_deeply(recipients($mails), ['info@site.nl'], 'only the form mail went');
        like($res->{stderr}, $why, 'STDERR says why');
        is_deeply([-d $dir ? sort(glob("$dir/*")) : ()], \@before, 'nothing written into it');
        my $form = page_of(run_cgi($script, method => 'GET', type => undef, body => ''));
        unlike($form, qr/Privémap|\Q$outside\E/, 'the form shows neither the status nor the folder');
        my $page = page_of(run_cgi($script, method => 'GET', type => undef, body => '', env => { QUERY_STRING => 'install' }));
        like($page, qr/Privémap bruikbaar: nee: [^<.]+\. Zolang dat zo is, gaan er geen antwoorden/, 'the installation page: no, and replies are off');
        my ($out, $exit) = check_report($script);
        like($out, qr/FOUT: niet bruikbaar: .*$why.*\n\s+Oplossing: maak buiten de webmap een map/, 'the check says why, with the fix');
    };
}

subtest 'an own folder open to others is closed and used' => sub {
    my $script = generate(@reply);
    my $dir = private_dir_of($script);
    mkdir $dir;
    chmod 0777, $dir;
    my ($res, $mails) = post($script);
    is(scalar @$mails, 2, 'form mail and reply');
    is((stat $dir)[2] & 07777, 0700, 'mode 0700 now');
    is((stat "$dir/$_")[2] & 07777, 0600, "$_: mode 0600") for qw(sent replies key);
};

# A full disk or a file size limit: every write fails, and the script says so in a page.
my @full = (
    # Its page goes through a pipe, as to a web server, not into a file under the limit.
    [ 'a file size limit' => sub { (prefix => ['sh', '-c', 'prlimit --fsize=0:unlimited -- "$@" | cat', 'sh']) }, 1 ],
    ($root ? ([ 'a full small file system' => sub { (tmpfs => 1) }, 1 ]) : ()),
);
for my $case (@full) {
    my ($what, $how) = @$case;
    subtest "$what: no reply, the form mail goes; a mail that must wait is refused with a page" => sub {
        my %how = $how->();
        my $dir = "$outside/full-" . ($what =~ tr/a-z//cdr);
        mkdir $dir, 0700 or die $!;
        if ($how{tmpfs}) {
            system('mount', '-t', 'tmpfs', '-o', 'size=64k,mode=0700', 'tmpfs', $dir) == 0 or return fail('mount');
            # Filled up to the last block by a file of the script's user, as another mail would.
            system("dd if=/dev/zero of=$dir/filler bs=4k 2>/dev/null");
        }
        # The mail program is the site's, not bound by the script's limit.
        my $mailer = "$outside/unlimited-mail";
        spew($mailer, "#!/bin/sh\nulimit -f unlimited\nexec " . capture_program() . ' "$@"' . "\n");
        chmod 0755, $mailer;
        my $script = generate(@reply, mailprog => $mailer, private => undef, PRIVATE_DIR => "'$dir'");
        my @run = $how{prefix} ? (prefix => $how{prefix}) : ();
        my ($res, $mails) = post($script, undef, @run);
        is($res->{status}, 200, 'thanks page');
        is_deeply(recipients($mails), ['info@site.nl'], 'only the form mail went');
        fail_mail_with(75);
        ($res, $mails) = post($script, undef, @run);
        fail_mail_with(undef);
        is($res->{status}, 500, 'a mail that cannot be kept: 500');
        like(page_of($res), qr/kon niet worden verstuurd/, 'with its page');
        is($res->{exit} & 127, 0, 'not ended by a signal');
        is_deeply([grep { /\.tmp\z/ } glob("$dir/spool/.* $dir/.*")], [], 'no temporary file left');
        system('umount', $dir) if $how{tmpfs};
    };
}

subtest 'a stray temporary file counts against the spool limit' => sub {
    my $script = generate(recipient => 'info@site.nl', SPOOL_LIMIT => 2000);
    my $dir = private_dir_of($script);
    mkdir $dir, 0700;
    mkdir "$dir/spool", 0700;
    spew("$dir/spool/.ABCD-EFGH.1.tmp", 'x' x 1900);
    fail_mail_with(75);
    my ($res) = post($script);
    fail_mail_with(undef);
    is($res->{status}, 500, 'no room for the mail');
};

subtest 'times to come in the state files are dropped' => sub {
    my $script = generate(@reply, MAILS_PER_HOUR => 3);
    my $dir = private_dir_of($script);
    post($script, 'eerst@voorbeeld.nl');
    my $future = time + 86_400 * 365;
    spew("$dir/sent", join '', map { "$future\n" } 1 .. 10);
    my ($res, $mails) = post($script);
    is(scalar @$mails, 2, 'the budget is not spent by entries from the future');
    unlike(slurp("$dir/sent"), qr/\A$future/m, 'and are gone afterwards');
};

subtest 'one reply a day counts name+tag@domain as name@domain' => sub {
    my $script = generate(@reply);
    my @per_post = map { my (undef, $m) = post($script, $_); scalar @$m }
        ('jan@voorbeeld.nl', 'jan+form@voorbeeld.nl', 'JAN+x+y@Voorbeeld.nl', 'piet@voorbeeld.nl');
    is_deeply(\@per_post, [2, 1, 1, 2], 'a tagged address gets no second reply');
};

# Requests at the same moment: started together, then counted.
sub at_once {
    my ($count, $run) = @_;
    my @pids;
    for my $n (1 .. $count) {
        my $pid = fork // die "fork: $!";
        if (!$pid) { exit($run->($n) ? 0 : 1) }
        push @pids, $pid;
    }
    my $failed = 0;
    for (@pids) { waitpid $_, 0; $failed++ if $? }
    return $failed;
}

subtest '250 first posts at once from one address: exactly one reply, one key' => sub {
    my $script = generate(@reply, MAILS_PER_HOUR => 1000);
    clear_mails();
    my $failed = at_once(250, sub {
        my $res = run_cgi($script, type => 'application/x-www-form-urlencoded',
                          body => urlencode(email => 'v@voorbeeld.nl', bericht => "n$_[0]"));
        return $res->{status} == 200;
    });
    is($failed, 0, 'every visitor got the thanks page');
    my @mails = mails();
    is(scalar(grep { $_->{raw} =~ /^Auto-Submitted: auto-replied$/m } @mails), 1, 'exactly one reply');
    is(scalar(grep { $_->{raw} !~ /^Auto-Submitted:/m } @mails), 250, 'and every form mail');
    my $dir = private_dir_of($script);
    is_deeply([sort map { s{.*/}{}r } glob("$dir/* $dir/.*[!.]")], [qw(key replies sent)], 'one key, no temporary file');
};

subtest '300 posts at once against a small spool: never over its limits' => sub {
    my $limit = 20_000;
    my $script = generate(recipient => 'info@site.nl', SPOOL_LIMIT => $limit);
    fail_mail_with(75);
    at_once(300, sub {
        run_cgi($script, type => 'application/x-www-form-urlencoded', body => urlencode(email => 'v@voorbeeld.nl', bericht => "n$_[0]"));
    });
    fail_mail_with(undef);
    my %spool = spooled($script);
    my $bytes = 0;
    $bytes += length for values %spool;
    ok(keys(%spool) > 0, scalar(keys %spool) . ' kept');
    cmp_ok($bytes, '<=', $limit, "$bytes bytes, within $limit");
    my $dir = private_dir_of($script);
    is_deeply([glob("$dir/spool/.*.tmp")], [], 'no temporary file left');
};

subtest '--resend: one run at a time, within the budget, only what the script spooled' => sub {
    my $script = generate(recipient => 'info@site.nl, sales@site.nl', MAILS_PER_HOUR => 1000);
    my $dir = private_dir_of($script);
    fail_mail_with(75);
    post($script) for 1 .. 6;
    fail_mail_with(undef);
    my %kept = spooled($script);
    is(scalar keys %kept, 6, 'six kept');

    # Planted beside them: foreign recipients, a Bcc, a link, a file of a wrong mode.
    my $mail = (values %kept)[0];
    my %planted = (
        'ZZZZ-ZZZ2' => $mail =~ s/^To: .*$/To: victim\@elders.nl/mr,
        'ZZZZ-ZZZ3' => $mail =~ s/^To: (.*)$/To: $1\nBcc: victim\@elders.nl/mr,
        'ZZZZ-ZZZ4' => $mail =~ s/^To: (.*)$/To: $1, victim\@elders.nl/mr,
    );
    for (sort keys %planted) { spew("$dir/spool/$_.eml", $planted{$_}); chmod 0600, "$dir/spool/$_.eml" }
    symlink victim('linked.eml'), "$dir/spool/ZZZZ-ZZZ5.eml";
    spew("$dir/spool/ZZZZ-ZZZ6.eml", $mail);
    chmod 0644, "$dir/spool/ZZZZ-ZZZ6.eml";

    clear_mails();
    my @outs;
    my $failed = at_once(2, sub {
        my ($out) = run_shell($script, '--resend');
        spew("$outside/resend$_[0]", $out);
        1;
    });
    my @mails = mails();
    is(scalar @mails, 6, 'the six the script kept went, once each');
    is_deeply([sort map { $_->{raw} } @mails], [sort values %kept], 'exactly as kept');
    unlike(join('', map { $_->{raw} } @mails), qr/victim/, 'nothing to a foreign address');
    my $both = join '', map { slurp("$outside/resend$_") } 1, 2;
    like($both, qr/Er loopt al een --resend|De wachtrij is leeg|0 van/, 'the second run stood aside or found nothing');
    my %left = map { $_ => 1 } grep { /ZZZZ/ } map { s{.*/}{}r } glob("$dir/spool/*");
    is_deeply([sort keys %left], [map { "ZZZZ-ZZZ$_.eml" } 2 .. 6], 'every planted file left where it was');
    like($both, qr/ZZZZ-ZZZ2: niet verstuurd \(left alone: not to the site's own addresses \(victim\@elders\.nl\)\)/,
         'a foreign recipient: refused and reported');
    like($both, qr/ZZZZ-ZZZ3: niet verstuurd \(left alone: it has a Bcc header\)/, 'a Bcc: refused');
    like($both, qr/ZZZZ-ZZZ5: niet verstuurd \(left alone: .*not a regular file/, 'a link: refused');
    untouched("$outside/linked.eml", 'the link');
};

subtest '--resend stops when the budget is spent and says how many wait' => sub {
    my $script = generate(recipient => 'info@site.nl', MAILS_PER_HOUR => 0);
    post($script) for 1 .. 2;
    clear_mails();
    my ($out, $exit) = check_report($script, '--resend');
    is(scalar(mails()), 0, 'nothing sent');
    is($exit, 1, 'exit 1');
    like($out, qr/Gestopt: de verzendgrens van dit uur is bereikt\.\n0 van 2 bericht\(en\) verstuurd\. Er wachten er nog 2\./,
         'says so, and how many wait');
};

subtest 'mail kept in the spool goes on after the next request whose mail went' => sub {
    my $script = generate(recipient => 'info@site.nl');
    fail_mail_with(75);
    my ($res) = post($script);
    fail_mail_with(undef);
    is($res->{status}, 202, 'kept');
    like(page_of($res), qr/wordt zo snel mogelijk alsnog verstuurd/, 'the page promises it goes as soon as possible');
    my $mails;
    ($res, $mails) = post($script);
    is(scalar @$mails, 2, 'the new mail and the kept one went');
    is(scalar keys %{{ spooled($script) }}, 0, 'the spool is empty');
};

subtest 'a multipart post that must wait is kept, in taint mode as well' => sub {
    my $script = generate(recipient => 'info@site.nl', perl => '#!/usr/bin/perl -T');
    fail_mail_with(75);
    clear_mails();
    my $res = run_cgi($script, type => 'multipart/form-data; boundary=zz',
                      body => multipart('zz', [email => 'v@voorbeeld.nl'], [bericht => 'hallo']));
    fail_mail_with(undef);
    is($res->{status}, 202, 'kept in the spool');
    unlike($res->{stderr}, qr/Insecure/, 'no taint failure');
};

subtest 'every answer is kept out of caches; log lines name the script and the time' => sub {
    my $script = generate(recipient => 'info@site.nl', required => 'email');
    for my $req ([POST => urlencode(email => 'v@voorbeeld.nl')], [POST => urlencode(x => 1)], [GET => ''], [PUT => '']) {
        my $res = run_cgi($script, method => $req->[0], type => 'application/x-www-form-urlencoded', body => $req->[1]);
        is($res->{headers}{'cache-control'}, 'no-store', "$req->[0] ($res->{status}): Cache-Control: no-store");
    }
    my ($res) = post($script, undef, body => urlencode(email => 'v@voorbeeld.nl', leeg_laten => 'robot'));
    like($res->{stderr}, qr/\Aform\d+\.cgi \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC: /, 'a log line starts with the name and the time');
};

done_testing;
