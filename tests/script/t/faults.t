# Faults a visitor must never pay for: a reply's note that cannot be written, a mail program
# that fails or hangs, replies aimed at one inbox, a private folder swapped or linked on the
# way, no randomness for the key, a script cut short on upload, a file in a post, odd headers.
use strict;
use warnings;
use utf8;
use Test::More;
use Encode qw(decode);
use File::Temp qw(tempdir);
use JSON::PP ();
use MailerTest;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $FORM = 'application/x-www-form-urlencoded';
my @reply = (recipient => 'info@site.nl', reply => 1, replysubject => 'Bedankt', replymessage => 'We lezen het.');
my $root = $> == 0;
my $outside = tempdir('faults-outside-XXXXXX', TMPDIR => 1, CLEANUP => 1);

sub post {
    my ($script, $email, %req) = @_;
    clear_mails();
    my $res = run_cgi($script, type => $FORM, body => urlencode(email => $email, bericht => 'hallo'), %req);
    return ($res, [mails()]);
}

sub replies { return scalar grep { $_->{raw} =~ /^Auto-Submitted: auto-replied$/m } @{ $_[0] } }

# A mail program of the test's: runs $shell (with $MESSAGE the message's file) before it
# hands the message to the recorder, which it skips when $shell exits with a status.
sub mail_program {
    my ($name, $shell) = @_;
    my $path = "$outside/$name";
    spew($path, "#!/bin/sh\nulimit -f unlimited\nMESSAGE=\$(mktemp)\ncat > \"\$MESSAGE\"\n$shell\n"
              . 'exec ' . capture_program() . ' "$@" < "$MESSAGE"' . "\n");
    chmod 0755, $path;
    return $path;
}

subtest 'a reply list that cannot grow: no reply at all, however often one address posts' => sub {
    my $mailer = mail_program('unlimited', ':');
    my $script = generate(@reply, mailprog => $mailer);
    my $dir = private_dir_of($script);
    post($script, 'eerst@voorbeeld.nl');
    # Other visitors' notes of today, and room for nothing more.
    spew("$dir/replies", join '', map { time . ' ' . ('ab' x 32) . "\n" } 1 .. 30);
    my $limit = -s "$dir/replies";
    my @run = (prefix => ['sh', '-c', "prlimit --fsize=$limit:unlimited -- \"\$@\" | cat", 'sh']);
    my @per_post = map { my (undef, $m) = post($script, 'v@voorbeeld.nl', @run); [scalar @$m, replies($m)] } 1 .. 6;
    is_deeply(\@per_post, [([1, 0]) x 6], 'six form mails, no reply');
    is(-s "$dir/replies", $limit, 'the list as it was');
    my ($out, $exit) = run_shell($script, { prefix => ['prlimit', "--fsize=$limit:unlimited", '--'] });
    like(decode('UTF-8', $out), qr/Privémap:.*\n\s+FOUT: niet bruikbaar: \S*replies: only \d+ of \d+ bytes could be written/, 'the check finds that it cannot grow');
};

subtest 'a reply that did not go has its note taken back; the reply is sent outside the lock' => sub {
    my $script;
    # Refuses replies while the file "refuse" exists, and notes whether the reply list was
    # locked while it ran.
    my $mailer = mail_program('refusing', <<'SH');
if grep -q '^Auto-Submitted' "$MESSAGE"; then
  perl -MFcntl=:flock -e 'open my $f, "<", $ARGV[0] or exit; flock $f, LOCK_EX | LOCK_NB or print "locked\n"' \
    "$PRIVATE/replies" >> "$PRIVATE/lock-seen"
  [ -e "$PRIVATE/refuse" ] && exit 75
fi
SH
    $script = generate(@reply, mailprog => $mailer);
    my $dir = private_dir_of($script);
    my @env = (env => { PRIVATE => $dir });
    post($script, 'eerst@voorbeeld.nl', @env);
    spew("$dir/refuse", '');
    my ($res, $mails) = post($script, 'v@voorbeeld.nl', @env);
    is_deeply([scalar @$mails, replies($mails)], [1, 0], 'the reply failed, the form mail went');
    like($res->{stderr}, qr/the reply was not sent/, 'and says so');
    unlink "$dir/refuse";
    (undef, $mails) = post($script, 'v@voorbeeld.nl', @env);
    is(replies($mails), 1, 'the next post of that address gets its reply');
    is(slurp("$dir/lock-seen"), '', 'no reply went while the reply list was locked');
};

subtest 'a mail program that hangs is ended; the form mail waits in the spool' => sub {
    my $mailer = mail_program('hanging', 'exec sleep 20');
    my $script = generate(@reply, mailprog => $mailer, MAIL_TIMEOUT => 1);
    my $started = time;
    my ($res) = post($script, 'v@voorbeeld.nl');
    cmp_ok(time - $started, '<', 10, 'the visitor is not kept waiting for it');
    is($res->{status}, 202, 'kept');
    like($res->{stderr}, qr/did not finish within 1 seconds and was ended/, 'the log says why');
    is(scalar keys %{{ spooled($script) }}, 1, 'one message in the spool');
};

# Posts in order, each [email, REMOTE_ADDR]; how many replies each one brought.
my @aimed = (
    ['dots at Gmail' => [], [['j.ohnsmith@gmail.com'], ['jo.hnsmith@gmail.com'], ['johnsmith@googlemail.com'], ['j.ohn@gmail.com']],
     [1, 0, 0, 1]],
    ['dots elsewhere count' => [], [['j.ohnsmith@voorbeeld.nl'], ['jo.hnsmith@voorbeeld.nl']], [1, 1]],
    ['one network address' => [REPLIES_PER_IP => 2, REPLIES_PER_DOMAIN => 100],
     [map { ["v$_\@d$_.nl", '192.0.2.7'] } 1 .. 3], [1, 1, 0]],
    ['one IPv6 network' => [REPLIES_PER_IP => 2, REPLIES_PER_DOMAIN => 100],
     [['a@d1.nl', '2001:db8:1:2::1'], ['b@d2.nl', '2001:db8:1:2:ffff::9'], ['c@d3.nl', '2001:DB8:1:2:0:0:0:5'], ['d@d4.nl', '2001:db8:1:3::1']],
     [1, 1, 0, 1]],
    ['one mail domain' => [REPLIES_PER_IP => 100, REPLIES_PER_DOMAIN => 2],
     [map { ["v$_\@gmail.com", "192.0.2.$_"] } 1 .. 3], [1, 1, 0]],
    ['no replies at all' => [REPLIES_PER_IP => 0], [['a@d1.nl']], [0]],
);
for my $case (@aimed) {
    my ($what, $settings, $posts, $expected) = @$case;
    subtest "replies aimed at one inbox: $what" => sub {
        my $script = generate(@reply, @$settings);
        my @got = map {
            my ($email, $ip) = @$_;
            my (undef, $m) = post($script, $email, env => { REMOTE_ADDR => $ip || '127.0.0.1' });
            replies($m);
        } @$posts;
        is_deeply(\@got, $expected, 'replies per post');
    };
}

# The reply list is searched at once in the windows of the day and the hour, which a search by
# halves finds: each case a list built around the note of a@d1.nl from 192.0.2.7, then a post.
subtest 'the reply list: the day and the hour found in a list of any length, one of another form read line by line' => sub {
    my $script = generate(@reply, REPLIES_PER_IP => 2, REPLIES_PER_DOMAIN => 100);
    my $dir = private_dir_of($script);
    post($script, 'a@d1.nl', env => { REMOTE_ADDR => '192.0.2.7' });
    my ($mark, $network, $domain) = slurp("$dir/replies") =~ /\A[0-9]+ ([0-9a-f]{64}) ([0-9a-f]{16}) ([0-9a-f]{16})\n\z/;
    ok($mark, 'the first reply noted') or return;
    my $other = sub { my ($age, $n) = @_; sprintf "%d %064x %016x %016x\n", time - $age, $n, $n, $n };
    my $note = sub { my ($age) = @_; (time - $age) . " $mark $network $domain\n" };
    my $same_network = sub { my ($age, $n) = @_; sprintf "%d %064x %s %016x\n", time - $age, $n, $network, $n };
    my @filler = map { $other->(3000 - $_ / 10, $_) } 1 .. 5_000;
    my @cases = (
        ['the address two hours ago'       => [$note->(7200)],                          'a@d1.nl', '192.0.2.1', 0],
        ['the address a day and more ago'  => [$note->(90_000)],                        'a@d1.nl', '192.0.2.1', 1],
        ['a note of the address alone'     => [(time - 600) . " $mark\n"],              'a@d1.nl', '192.0.2.1', 0],
        ['the address behind 5,000 others' => [@filler, $note->(60)],                   'a@d1.nl', '192.0.2.1', 0],
        ['two of its network this hour'    => [$same_network->(900, 1), $same_network->(600, 2)], 'b@d2.nl', '192.0.2.7', 0],
        ['two of its network, one earlier' => [$same_network->(5000, 1), $same_network->(600, 2)], 'b@d2.nl', '192.0.2.7', 1],
        ['another address after 5,000'     => [@filler],                                'c@d3.nl', '192.0.2.9', 1],
        ['a last line cut short'           => [$other->(700, 1), $note->(600), "123 ab"], 'a@d1.nl', '192.0.2.1', 0],
        ['a list of another form'          => [$other->(700, 1), "check\n", $note->(600)], 'a@d1.nl', '192.0.2.1', 0],
    );
    for my $case (@cases) {
        my ($what, $lines, $email, $ip, $expected) = @$case;
        spew("$dir/replies", join '', @$lines);
        chmod 0600, "$dir/replies";
        my ($res, $m) = post($script, $email, env => { REMOTE_ADDR => $ip });
        is(replies($m), $expected, "$what: " . ($expected ? 'a reply' : 'no reply'));
        my $list = slurp("$dir/replies");
        ok($list =~ /\A(?:[0-9]+ [0-9a-f]{64}(?: [0-9a-f]{16} [0-9a-f]{16})?\n)*\z/, "$what: notes alone kept")
            or diag substr $list, 0, 300;
    }
    is(scalar(() = slurp("$dir/replies") =~ /\n/g), 2, 'of another form: the two notes kept');
};

subtest 'the private folder swapped for a link mid-request: nothing goes where the link points' => sub {
    my $target = "$outside/swapped-to";
    mkdir $target, 0700;
    my $mailer = mail_program('swapping', <<'SH');
if [ ! -e "$PRIVATE.moved" ]; then mv "$PRIVATE" "$PRIVATE.moved" && ln -s "$TARGET" "$PRIVATE"; fi
SH
    my $script = generate(@reply, mailprog => $mailer);
    my $dir = private_dir_of($script);
    my ($res, $mails) = post($script, 'v@voorbeeld.nl', env => { PRIVATE => $dir, TARGET => $target });
    is_deeply([scalar @$mails, replies($mails)], [2, 1], 'form mail and reply');
    is_deeply([glob("$target/*")], [], 'nothing written where the link points');
    ok(-s "$dir.moved/replies", 'the reply was noted in the folder that was checked');
};

subtest 'the key: none without randomness, and a key file of another form is never used' => sub {
    plan skip_all => 'a private /dev/urandom needs root' unless $root;
    my $script = generate(@reply);
    my $dir = private_dir_of($script);
    my @no_random = (prefix => ['unshare', '-m', 'sh', '-c', 'mount --bind /dev/null /dev/urandom && exec "$@"', 'sh']);
    my ($res, $mails) = post($script, 'v@voorbeeld.nl', @no_random);
    is_deeply([scalar @$mails, replies($mails)], [1, 0], 'the form mail goes, no reply');
    like($res->{stderr}, qr{/dev/urandom gave too little}, 'the log says why');
    ok(!-e "$dir/key", 'no key was made');
    my $form = run_cgi($script, method => 'GET', type => undef, body => '', @no_random);
    unlike($form->{body}, qr/form_time/, 'the served form carries no token');
    my ($out) = run_shell($script, { prefix => $no_random[1] });
    like(decode('UTF-8', $out), qr{FOUT: niet bruikbaar: no key can be made, for /dev/urandom gave too little}, 'the check says why');
    for my $bad ('', 'k' x 64) {
        spew("$dir/key", $bad);
        chmod 0600, "$dir/key";
        (undef, $mails) = post($script, 'w@voorbeeld.nl');
        is(replies($mails), 0, length($bad) . '-byte key file: no reply');
        my ($out, $exit) = run_shell($script);
        like(decode('UTF-8', $out), qr/FOUT: niet bruikbaar: .*key is not a key this script made/, 'the check says why');
    }
};

# A script cut short on its way to the server: how much of its end is lost.
my @cut = (
    ['its last line'           => sub { $_[0] =~ s/\n[^\n]+\n\r\n\z/\n/r }],
    ['half of the code kept for later' => sub { substr $_[0], 0, index($_[0], "\n__DATA__\n") + (length($_[0]) - index($_[0], "\n__DATA__\n")) / 2 }],
    ['all after __DATA__'      => sub { substr $_[0], 0, index($_[0], "\n__DATA__\n") + 10 }],
);
for my $case (@cut) {
    my ($what, $cut) = @$case;
    subtest "a script cut short ($what): a 500 page before any mail, and the check refuses it" => sub {
        my $script = generate(@reply);
        spew($script, $cut->(slurp($script)));
        my ($res, $mails) = post($script, 'v@voorbeeld.nl');
        is($res->{status}, 500, 'status 500');
        like($res->{body}, qr/Er is niets verzonden\..*Nothing was sent\./s, 'a page that says nothing was sent');
        is(scalar @$mails, 0, 'no mail');
        like($res->{stderr}, qr/cut short/, 'the log says why');
        my ($out, $exit) = run_shell($script);
        is($exit, 1, 'the check: exit 1');
        like($out, qr/cut short on its way to the server/, 'and says why');
    };
}

subtest 'a file in a post: the page says it was not sent' => sub {
    my $script = generate(recipient => 'info@site.nl', THANKS_URL => q{'/bedankt.html'});
    my @cases = (
        ['a chosen file' => [[bijlage => 'PDF-data', 'cv.pdf']], qr/Het bestand dat u meestuurde \(bijlage\) is niet verzonden/, ['bijlage']],
        ['no file chosen' => [[bijlage => '', '']], undef, undef],
    );
    for my $case (@cases) {
        my ($what, $files, $said, $json) = @$case;
        clear_mails();
        my $body = multipart('zz', [email => 'v@voorbeeld.nl'], [bericht => 'hallo'], @$files);
        my $res = run_cgi($script, type => 'multipart/form-data; boundary=zz', body => $body);
        is(scalar(mails()), 1, "$what: the form mail went");
        if ($said) {
            is($res->{status}, 200, "$what: the script's own page, not the author's, which cannot say it");
            like(page_of($res), $said, "$what: it says the file was not sent");
        }
        else {
            is($res->{status}, 303, "$what: on to the author's page");
        }
        my $answer = run_cgi($script, type => 'multipart/form-data; boundary=zz', body => $body,
                             env => { HTTP_ACCEPT => 'application/json' });
        is_deeply(JSON::PP::decode_json($answer->{body})->{files_not_sent}, $json, "$what: JSON");
    }
};

subtest 'odd quality values give no warning' => sub {
    my $script = generate(recipient => 'info@site.nl');
    for my $q ('.', '1.0.0', '', 'x', '0.5.') {
        my $res = run_cgi($script, type => $FORM, body => urlencode(email => 'v@voorbeeld.nl', bericht => 'x'),
                          env => { HTTP_ACCEPT => "application/json;q=$q, text/html;q=0.1",
                                   HTTP_ACCEPT_LANGUAGE => "en;q=$q, nl;q=0.2" });
        is($res->{stderr}, '', "q=$q: nothing on STDERR");
    }
};

subtest 'a chunked body of any method is taken before the script ends' => sub {
    my $script = generate(recipient => 'info@site.nl');
    for my $method (qw(PUT DELETE GET)) {
        my $file = "$outside/chunked-$method";
        spew($file, 'x' x 100_000);
        open my $in, '<', $file or die $!;
        my $res = run_cgi($script, method => $method, type => $FORM, length => undef, stdin => $in,
                          env => { HTTP_TRANSFER_ENCODING => 'chunked' });
        is(sysseek($in, 0, 1), 100_000, "$method: the whole body was read");
    }
};

subtest 'the spool as the check and --resend see it' => sub {
    my $script = generate(recipient => 'info@site.nl, sales@site.nl');
    my $dir = private_dir_of($script);
    post($script, 'v@voorbeeld.nl');
    mkdir "$dir/spool", 0700;
    spew("$dir/spool/.ABCD-EFGH.1.tmp", 'x' x 100);
    my ($out) = run_shell($script);
    $out = decode('UTF-8', $out);
    like($out, qr/Wachtrij:\s+0 bericht\(en\), 100 van/, 'a stray temporary file: no message waits, its bytes count');
    unlike($out, qr/er wachten berichten/, 'and the check does not say mail waits');

    # A message with its header names in lower case is the same message.
    fail_mail_with(75);
    post($script, 'v@voorbeeld.nl');
    fail_mail_with(undef);
    my ($number, $mail) = %{{ spooled($script) }};
    spew("$dir/spool/$number.eml", $mail =~ s/^From: /from: /mr =~ s/^To: /to: /mr);
    clear_mails();
    run_shell($script, '--resend');
    my @sent = mails();
    is(scalar @sent, 1, 'sent by --resend');
    my @args = @{ $sent[0]{args} };
    is($args[-1], 'info@site.nl', 'with the site\'s address as the envelope sender');
};

subtest 'a failure inside the script: a 500 page, and the log says what' => sub {
    my $script = generate(recipient => 'info@site.nl');
    my $text = slurp($script);
    $text =~ s/^(sub thanks_page \{\n)/$1    die "planted failure\\n";\n/m or die 'no thanks_page';
    spew($script, $text);
    my ($res, $mails) = post($script, 'v@voorbeeld.nl');
    is($res->{status}, 500, 'status 500');
    like(page_of($res), qr/Er is een fout opgetreden in het formulier/, 'the failure page');
    like($res->{stderr}, qr/: planted failure$/m, 'the log names it');
};

done_testing;
