# What happens to a form mail that cannot go out at once, and what the script tells an author
# who runs it from a shell or opens its address in a browser.
use strict;
use warnings;
use utf8;
use Test::More;
use Encode qw(decode);
use MailerTest;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

# The shell's output as text.
sub shell {
    my ($out, $exit) = run_shell(@_);
    return (decode('UTF-8', $out), $exit);
}

my @ok = (email => 'v@voorbeeld.nl', bericht => 'hallo');

sub post {
    my ($script) = @_;
    clear_mails();
    return post_form($script, @ok);
}

subtest 'every failure route: what the visitor sees and what the spool holds' => sub {
    my @routes = (
        # name, settings, mail program outcome, status, page text, spooled
        ['mail program missing' => { mailprog => '/nonexistent/sendmail' }, {}, undef, 202, qr/bewaard onder nummer [A-Z0-9]{4}-[A-Z0-9]{4}/, 1],
        ['mail program fails'   => {}, {}, 75, 202, qr/bewaard onder nummer/, 1],
        ['mail program killed'  => {}, {}, 'KILL', 202, qr/bewaard onder nummer/, 1],
        ['budget spent'         => {}, { MAILS_PER_HOUR => 0 }, undef, 202, qr/bewaard onder nummer/, 1],
        ['spool full'           => {}, { SPOOL_LIMIT => 100 }, 75, 500, qr/kon niet worden verstuurd/, 0],
        ['budget spent, spool full' => {}, { MAILS_PER_HOUR => 0, SPOOL_LIMIT => 0 }, undef, 503, qr/probeer het later opnieuw/, 0],
        ['no private folder'    => { private => undef }, { PRIVATE_DIR => q{'/nonexistent/map'} }, 75, 500, qr/kon niet worden verstuurd/, 0],
    );
    for my $route (@routes) {
        my ($what, $values, $hand, $outcome, $status, $page, $kept) = @$route;
        my $script = generate(recipient => 'info@site.nl', reply => 1, replysubject => 'r', replymessage => 'm',
                              %$values, %$hand);
        fail_mail_with($outcome);
        my $res = post($script);
        fail_mail_with(undef);
        is($res->{status}, $status, "$what: $status");
        like(page_of($res), $page, "$what: the page says so");
        my @lines = split /\n/, $res->{stderr};
        my @why = grep { /not sent/ } @lines;
        is(scalar @why, 1, "$what: one line on STDERR says why") or diag $res->{stderr};
        my %spool = private_dir_of($script) ? spooled($script) : ();
        is(scalar keys %spool, $kept, "$what: $kept message(s) in the spool");
        next unless $kept;
        my ($number) = page_of($res) =~ /nummer (\S+?)\./;
        ok($spool{$number}, "$what: kept under the number the visitor saw");
        my $mail = parse_mail($spool{$number});
        is($mail->{headers}{to}[0], 'info@site.nl', "$what: the form mail, as it would have gone");
        like($mail->{body}, qr/^bericht: hallo$/m, "$what: with the fields");
        my $file = private_dir_of($script) . "/spool/$number.eml";
        is((stat $file)[2] & 07777, 0600, "$what: only the script's user may read it");
        is_deeply([grep { !/\A\.\.?\z/ && !/\.eml\z/ } do { opendir my $d, private_dir_of($script) . '/spool'; readdir $d }],
                  [], "$what: no temporary file left");
    }
};

subtest '--resend sends what the spool holds once the mail program is mended' => sub {
    my $script = generate(recipient => 'info@site.nl');
    fail_mail_with(75);
    post($script) for 1 .. 2;
    my %spool = spooled($script);
    is(scalar keys %spool, 2, 'two kept');

    clear_mails();
    my ($out, $exit) = shell($script, '--resend');
    is($exit, 1, 'still failing: exit 1');
    like($out, qr/niet verstuurd/, 'says each one was not sent');
    is(scalar keys %{{ spooled($script) }}, 2, 'nothing removed');

    fail_mail_with(undef);
    clear_mails();
    ($out, $exit) = shell($script, '--resend');
    is($exit, 0, 'mended: exit 0');
    is(() = $out =~ /^[A-Z0-9]{4}-[A-Z0-9]{4}: verstuurd$/mg, 2, 'reports each message as sent');
    my @mails = mails();
    is(scalar @mails, 2, 'both handed to the mail program');
    is_deeply([sort map { $_->{raw} } @mails], [sort values %spool], 'exactly as kept');
    is_deeply($mails[0]{args}, ['-t', '-oi', '-f', 'info@site.nl'], 'with the site address as envelope sender');
    is(scalar keys %{{ spooled($script) }}, 0, 'the spool is empty');
    ($out, $exit) = shell($script, '--resend');
    like($out, qr/De wachtrij is leeg/, 'an empty spool says so');
    is($exit, 0, 'and exits 0');
};

subtest 'the check from a shell: a good and a broken installation' => sub {
    my $good = generate(recipient => 'info\@site.nl', reply => 1, replysubject => 'Bedankt', replymessage => 'm');
    my ($out, $exit) = shell($good);
    is($exit, 0, 'good: exit 0') or diag $out;
    like($out, qr/Alles in orde\./, 'good: says all is well');
    like($out, qr/Perl:\s+versie \d+\.\d+\.\d+/, 'the Perl version');
    like($out, qr/Taint-modus:/, 'taint mode');
    like($out, qr/Ontvanger:\s+info\@site\.nl\n/, 'the recipient as the script reads it');
    like($out, qr/Mailprogramma:\s+\S+capture-mail\n/, 'the mail program');
    like($out, qr/Antwoord aan bezoeker:\s+aan, onderwerp "Bedankt"/, 'the reply');
    like($out, qr/Verplichte velden:\s+email, bericht/, 'the required fields');
    like($out, qr/Privémap:\s+\S+\n/, 'the private folder');
    like($out, qr/Wachtrij:\s+0 bericht/, 'the spool');
    unlike($out, qr/FOUT/, 'no error');

    my $broken = generate(recipient => 'info@site.nl, kapot', mailprog => '/nonexistent/sendmail',
                          private => undef, PRIVATE_DIR => q{'/nonexistent/map'});
    ($out, $exit) = shell($broken);
    is($exit, 1, 'broken: exit 1');
    like($out, qr/FOUT: "kapot" is geen geldig e-mailadres/, 'names the bad recipient');
    like($out, qr{FOUT: /nonexistent/sendmail is niet gevonden}, 'the missing mail program');
    like($out, qr/Privémap:.*\n\s+FOUT: niet bruikbaar/, 'the unusable private folder');
    like($out, qr/Niet in orde: Ontvanger, Mailprogramma, Privémap\./, 'sums up what is wrong');

    my $waiting = generate(recipient => 'info@site.nl');
    fail_mail_with(75);
    post($waiting);
    fail_mail_with(undef);
    ($out, $exit) = shell($waiting);
    is($exit, 1, 'a message waiting: exit 1');
    like($out, qr/Wachtrij:\s+1 bericht\(en\), \d+ van 10000000 bytes\n\s+FOUT: .*--resend/, 'tells how to send it');
    ($out, $exit) = shell($waiting, '--onzin');
    is($exit, 2, 'an unknown option: exit 2');
    like($out, qr/Gebruik: perl \S+ \[--lang=nl\|en\] \[--resend \| --settings\]/, 'with the usage');
};

subtest 'a GET without a query: the form, and the installation status for the owner' => sub {
    my $script = generate(recipient => 'geheim@site.nl', mailprog => capture_program(), version => 'v42');
    my $res = run_cgi($script, method => 'GET', type => undef, body => '');
    is($res->{status}, 200, 'status 200');
    my $page = page_of($res);
    like($page, qr/<form method="post" accept-charset="UTF-8" action="\/cgi-bin\/form\.cgi">/, 'a form that posts to the script');
    like($page, qr{<details><summary>Voor de beheerder van deze site</summary>}, 'the owner\'s section, folded away');
    like($page, qr/Mailprogramma bruikbaar: ja/, 'the mail program: yes');
    like($page, qr/Privémap bruikbaar: ja/, 'the private folder: yes');
    my $dir = private_dir_of($script);
    for my $secret ('geheim', 'site.nl', 'capture-mail', $dir, 'v42', sprintf('%vd', $^V), '/usr/bin', 'mailer-test') {
        unlike($page, qr/\Q$secret\E/, "no '$secret' on the page");
    }
    my $broken = generate(recipient => 'info@site.nl', mailprog => '/nonexistent/sendmail',
                          private => undef, PRIVATE_DIR => q{'/nonexistent/map'});
    $page = page_of(run_cgi($broken, method => 'GET', type => undef, body => ''));
    like($page, qr/Mailprogramma bruikbaar: nee\. Vraag uw provider/, 'a missing mail program: no, with the fix');
    like($page, qr/Privémap bruikbaar: nee\. Zolang dat zo is/, 'an unusable folder: no, with the fix');
    unlike($page, qr/\bform_time\b/, 'and no time token without the folder\'s key');
    my $head = run_cgi($script, method => 'HEAD', type => undef, body => '');
    is($head->{status}, 200, 'HEAD: 200, as GET');
    is($head->{body}, '', 'HEAD: the head alone');
    for my $req (['GET with a query' => 'GET', 'x=1'], ['DELETE' => 'DELETE', '']) {
        my ($what, $method, $query) = @$req;
        my $r = run_cgi($script, method => $method, type => undef, body => '', env => { QUERY_STRING => $query });
        is($r->{status}, 405, "$what: 405");
    }
};

subtest '--settings: every setting as the script reads it' => sub {
    my $script = generate(recipient => 'a\@b.nl', subject => "tab\there \\ back", reply => 1,
                          replysubject => 'rs', replymessage => 'rm', show => 1, MAILS_PER_HOUR => 7);
    my ($out, $exit) = shell($script, '--settings');
    is($exit, 0, 'exit 0');
    my %got = map { split /\t/, $_, 2 } split /\n/, $out;
    is($got{recipients}, 'a\\\\@b.nl', 'the recipient as typed, backslash escaped');
    is($got{subject}, 'tab\\there \\\\ back', 'tab and backslash escaped');
    is($got{reply}, '1', 'reply on');
    is($got{replysubject}, 'rs', 'reply subject');
    is($got{show_thanks}, '1', 'values shown');
    is($got{mails_per_hour}, '7', 'a hand-kept setting');
    is($got{variable}, '0', 'the fixed recipients, not one the visitor picks');
    like($got{header}, qr/\A<!DOCTYPE html>\\n/, 'the header, line ends escaped');
    # Every setting the script holds, by the program's own keys, and no other.
    my @in_script = map { $_->{key} } grep { $_->{variable} ne q{} } settings_table();
    is_deeply([sort keys %got], [sort @in_script], 'the settings of the program\'s table');
};

done_testing;
