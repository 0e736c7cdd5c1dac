# What the generated script hands to the mail program, parsed as a message.
use strict;
use warnings;
use Test::More;
use Encode qw(decode encode);
use File::Temp ();
use MailerTest;

sub one_mail {
    my @m = mails();
    is(scalar @m, 1, 'exactly one call of the mail program') or return;
    return parse_mail($m[0]{raw});
}

sub header_names { [map { $_->[0] } @{ $_[0]{fields} }] }

subtest 'defaults: fixed recipient, command line, headers and body' => sub {
    my $script = generate(recipient => 'info\@site.nl');
    clear_mails();
    my $res = post_form($script, name => 'Jan', email => 'jan@voorbeeld.nl', bericht => 'Hallo', extra => '');
    is($res->{status}, 200, 'thanks page');
    is($res->{stderr}, '', 'nothing on STDERR');
    my @m = mails();
    is_deeply($m[0]{args}, ['-t', '-oi', '-f', 'info@site.nl'],
              'the mail program gets -t -oi and the site address as envelope sender, nothing else');
    my $mail = one_mail() or return;
    is_deeply(header_names($mail),
              [qw(To From Reply-To Subject Date Message-ID MIME-Version Content-Type Content-Transfer-Encoding X-Mailer)],
              'exactly the expected headers');
    like($mail->{headers}{date}[0], qr/\A(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d \+0000\z/,
         'Date in the form of the mail standard');
    my ($y, $mon, $d, $h, $mi, $sec) = (gmtime)[5, 4, 3, 2, 1, 0];
    my %month = (Jan => 0, Feb => 1, Mar => 2, Apr => 3, May => 4, Jun => 5, Jul => 6, Aug => 7, Sep => 8, Oct => 9, Nov => 10, Dec => 11);
    my @date = $mail->{headers}{date}[0] =~ /, (\d+) (\w+) (\d+) (\d+):(\d+):(\d+)/;
    require Time::Local;
    my $sent = Time::Local::timegm($date[5], $date[4], $date[3], $date[0], $month{$date[1]}, $date[2]);
    cmp_ok(abs(time - $sent), '<', 60, 'Date is now');
    like($mail->{headers}{'message-id'}[0], qr/\A<[^<>\s\@]+\@site\.nl>\z/, 'Message-ID in the domain of the site address');
    is($mail->{headers}{to}[0], 'info@site.nl', 'To: the address typed with a backslash, without it');
    is($mail->{headers}{from}[0], 'info@site.nl', 'From: the site, not the visitor');
    is($mail->{headers}{'reply-to'}[0], 'jan@voorbeeld.nl', 'Reply-To: the visitor');
    is($mail->{subject}, 'Brennock CGI handler result', 'the designed subject');
    is($mail->{headers}{'x-mailer'}[0], 'Vantrel form mailer 1.0', 'X-Mailer carries the version');
    like($mail->{headers}{'content-type'}[0], qr{\Atext/plain; charset=UTF-8\z}, 'plain text in UTF-8');
    is($mail->{body}, "name: Jan\nemail: jan\@voorbeeld.nl\nbericht: Hallo\nextra: \n",
       'the fields in the order sent');
};

subtest 'recipient typed in the ways the program allows' => sub {
    for my $case (['info@site.nl' => ['info@site.nl']],
                  ['info\@site.nl' => ['info@site.nl']],
                  [' a@x.nl , b\@y.nl,' => ['a@x.nl', 'b@y.nl']]) {
        my ($typed, $want) = @$case;
        my $script = generate(recipient => $typed);
        clear_mails();
        my $res = post_form($script, email => 'v@voorbeeld.nl', bericht => 'x');
        is($res->{status}, 200, "recipient '$typed': sent");
        my $mail = one_mail() or next;
        is($mail->{headers}{to}[0], join(', ', @$want), "recipient '$typed': To lists every address");
        is($mail->{headers}{from}[0], $want->[0], "recipient '$typed': From is the first");
    }
};

subtest 'no usable recipient in the script: error page, STDERR, no mail' => sub {
    for my $typed ('', 'webmaster', 'a@x.nl, kapot') {
        my $script = generate(recipient => $typed);
        clear_mails();
        my $res = post_form($script, email => 'v@voorbeeld.nl', bericht => 'x', to => 'v@voorbeeld.nl');
        is($res->{status}, 500, "recipient '$typed': 500");
        like($res->{stderr}, qr/\A[^\n]*no valid recipient[^\n]*\n\z/, "recipient '$typed': one line on STDERR");
        is(scalar(mails()), 0, "recipient '$typed': no mail");
    }
};

subtest 'author texts with quotes, $, @ and backslashes arrive exactly' => sub {
    my $subject = q{It's "$HOME" @ARGV \ `id` ${\ 1} %ENV};
    my $script = generate(recipient => 'info@site.nl', subject => $subject, version => q{"$\\});
    clear_mails();
    my $res = post_form($script, email => 'v@voorbeeld.nl', bericht => 'x');
    is($res->{stderr}, '', 'nothing on STDERR');
    my $mail = one_mail() or return;
    is($mail->{subject}, $subject, 'subject exact, nothing interpolated');
    is($mail->{headers}{'x-mailer'}[0], q{Vantrel form mailer "$\\}, 'version exact');
};

subtest 'non-ASCII subject is RFC 2047 encoded and decodes back' => sub {
    my $subject = 'Reactie op één formulier: café, naïeve crème brûlée, € 5, ' . ('ĳ' x 40);
    my $script = generate(recipient => 'info@site.nl', subject => $subject);
    clear_mails();
    post_form($script, email => 'v@voorbeeld.nl', bericht => 'x');
    my @m = mails();
    my $mail = one_mail() or return;
    unlike($m[0]{raw}, qr/\A(?:.*\n)*?Subject:[^\n]*[\x80-\xFF]/, 'no raw 8-bit byte in the Subject header');
    my @lines = grep { /\A(?:Subject:| )/ } split /\n/, (split /\n\n/, $m[0]{raw})[0];
    cmp_ok(length($_), '<=', 78, 'folded line within 78 characters') for @lines;
    is($mail->{subject}, decode('UTF-8', $subject), 'decodes to the typed subject');
};

subtest 'visitor text in the body: UTF-8, multi-line, long lines' => sub {
    my $script = generate(recipient => 'info@site.nl');
    my $long = 'x' x 1500;
    for my $case (['utf8' => "Groetjes uit Zürich – één ✓", qr/\A(?:8bit|quoted-printable|base64)\z/],
                  ['multi-line' => "regel 1\r\nregel 2\rregel 3", qr/\A(?:7bit|8bit|quoted-printable)\z/],
                  ['long line'  => "begin $long eind é", qr/\A(?:quoted-printable|base64)\z/],
                  # What quoted-printable escapes, each kind more than once, an = among them.
                  ['long line to escape' => "=a= $long ÿ=é\t=3D \r\nregel=2\t\r\nx $long= ", qr/\Aquoted-printable\z/],
                  # A sixth escaped, the most quoted-printable takes: the line's breaks fall at
                  # every place of an =3D in turn.
                  ['escapes where lines break' => 'aaaaa=' x 300, qr/\Aquoted-printable\z/]) {
        my ($name, $value, $cte) = @$case;
        clear_mails();
        post_form($script, bericht => $value, email => 'v@voorbeeld.nl');
        my $mail = one_mail() or next;
        like($mail->{headers}{'content-transfer-encoding'}[0], $cte, "$name: transfer encoding");
        (my $expect = $value) =~ s/\r\n?/\n  /g;
        is($mail->{body}, decode('UTF-8', "bericht: $expect\nemail: v\@voorbeeld.nl\n"), "$name: body decodes exactly");
        unlike((mails())[0]{raw}, qr/[^\x00-\x7F]/, "$name: every byte of the message within ASCII")
            if $mail->{headers}{'content-transfer-encoding'}[0] ne '8bit';
        unlike((split /\n\n/, (mails())[0]{raw}, 2)[1], qr/^[^\n]{77}/m, "$name: lines of 76 at most");
    }
};

subtest 'a line of 999 bytes or more is encoded, wherever it stands' => sub {
    my $script = generate(recipient => 'info@site.nl', required => '');
    # The mail's line is the value's second line, indented by two blanks.
    for my $case ([0, 996, 0], [0, 997, 1], [1, 997, 1], [500, 996, 0], [998, 997, 1], [1997, 5000, 1]) {
        my ($before, $length, $encoded) = @$case;
        clear_mails();
        post_form($script, bericht => ('y' x $before) . "\n" . ('x' x $length));
        my $mail = one_mail() or next;
        my $cte = $mail->{headers}{'content-transfer-encoding'}[0];
        is($cte =~ /\A(?:quoted-printable|base64)\z/ ? 1 : 0, $encoded,
           "a first line of $before bytes, then one of " . ($length + 2) . ": $cte");
    }
};

subtest 'multipart/form-data: fields in order, file parts not mailed' => sub {
    my $script = generate(recipient => 'info@site.nl');
    clear_mails();
    my $body = multipart('----grens42', [name => 'Piet'], [bijlage => "GIF89a\x00\x01secret", 'foto.gif'],
                         [email => 'piet@voorbeeld.nl'], [bericht => "twee\r\nregels"]);
    my $res = run_cgi($script, type => 'multipart/form-data; boundary=----grens42', body => $body);
    is($res->{status}, 200, 'thanks page');
    is($res->{stderr}, '', 'nothing on STDERR');
    my $mail = one_mail() or return;
    is($mail->{body}, "name: Piet\nemail: piet\@voorbeeld.nl\nbericht: twee\n  regels\n",
       'the text fields in order, the file left out');
    my $quoted = run_cgi($script, type => 'multipart/form-data; boundary="a b"',
                         body => multipart('a b', [email => 'q@voorbeeld.nl'], [bericht => 'q']));
    is($quoted->{status}, 200, 'a quoted boundary works too');
};

subtest 'reply on: second mail to the visitor with only the author\'s texts' => sub {
    my $script = generate(recipient => 'info\@site.nl', reply => 1, required => 'bericht',
                          replysubject => q{Bedankt, "$naam" @ ons},
                          replymessage => q{We antwoorden binnen 2 dagen. \o/ $x @y});
    clear_mails();
    my $res = post_form($script, name => 'VISITORNAME', email => 'Bezoeker@Voorbeeld.nl',
                        bericht => 'VISITORTEXT');
    is($res->{status}, 200, 'thanks page');
    is($res->{stderr}, '', 'nothing on STDERR');
    my @m = mails();
    is(scalar @m, 2, 'two mails: the form and the reply') or return;
    my $reply = parse_mail($m[1]{raw});
    is_deeply($m[1]{args}, ['-t', '-oi', '-f', 'info@site.nl'], 'the site address as envelope sender again, no visitor address');
    like($reply->{headers}{'message-id'}[0], qr/\@site\.nl>\z/, 'a Message-ID of its own');
    isnt($reply->{headers}{'message-id'}[0], parse_mail($m[0]{raw})->{headers}{'message-id'}[0], 'not the form mail\'s');
    ok($reply->{headers}{date}, 'a Date');
    is($reply->{headers}{to}[0], 'Bezoeker@Voorbeeld.nl', 'To: the visitor');
    is($reply->{headers}{from}[0], 'info@site.nl', 'From: the site');
    is($reply->{headers}{'reply-to'}, undef, 'no Reply-To');
    is($reply->{headers}{'auto-submitted'}[0], 'auto-replied', 'marked as an automatic reply');
    is($reply->{subject}, q{Bedankt, "$naam" @ ons}, 'the author\'s reply subject');
    is($reply->{body}, "We antwoorden binnen 2 dagen. \\o/ \$x \@y\n", 'the author\'s message only');
    unlike($m[1]{raw}, qr/VISITOR/, 'no visitor text anywhere in the reply');

    clear_mails();
    my $without = post_form($script, name => 'x', bericht => 'y');
    is($without->{status}, 200, 'no email given: still sent');
    is(scalar(mails()), 1, 'no email given: the form mail only');
};

subtest 'reply off: the b090/c090 placeholders stay and no reply goes out' => sub {
    my $script = generate(recipient => 'info@site.nl', reply => 0);
    like(slurp($script), qr/\nb090\n.*\nc090\n/s, 'placeholders left in the script');
    clear_mails();
    post_form($script, email => 'v@voorbeeld.nl', bericht => 'x');
    is(scalar(mails()), 1, 'one mail only');
};

subtest 'variable recipient: "to" chooses among the typed addresses' => sub {
    my $script = generate(variable => 1, reply => 1, recipient => 'verkoop\@site.nl, Info@Site.nl',
                          replysubject => 'Ontvangen', replymessage => 'Dank');
    like(slurp($script), qr/\$recipient = \('to'\);/, 'the statement now assigns to');
    for my $case (['verkoop@site.nl' => 'verkoop@site.nl'], ['INFO@site.NL' => 'Info@Site.nl'],
                  [' info\@site.nl ' => 'Info@Site.nl']) {
        my ($to, $want) = @$case;
        clear_mails();
        forget_budget($script);
        my $res = post_form($script, to => $to, email => 'v@voorbeeld.nl', bericht => 'x');
        is($res->{status}, 200, "to '$to': sent");
        my @m = mails();
        my $mail = parse_mail($m[0]{raw});
        is($mail->{headers}{to}[0], $want, "to '$to': To is the author's address");
        is($mail->{headers}{from}[0], $want, "to '$to': From is that site address");
        is(scalar @m, 2, "to '$to': the reply goes too");
    }
};

subtest 'taint mode: the whole road works' => sub {
    my $script = generate(perl => '#!/usr/bin/perl -T', recipient => 'info\@site.nl', reply => 1,
                          replysubject => 'r', replymessage => 'm', show => 1);
    clear_mails();
    my $res = post_form($script, email => 'v@voorbeeld.nl', bericht => 'é');
    is($res->{status}, 200, 'thanks page');
    is($res->{stderr}, '', 'nothing on STDERR');
    is(scalar(mails()), 2, 'form mail and reply');
};

# The code for uncommon requests is compiled only when one needs it: encoded_words, for a
# subject beyond ASCII, stands in it.
subtest 'a common request loads nothing beyond strict, with every warning on' => sub {
    my $spy = File::Temp->newdir;
    MailerTest::spew("$spy/LoadSpy.pm", <<'PM');
package LoadSpy;
END {
    open my $fh, '>', $ENV{LOAD_SPY_FILE} or die $!;
    print {$fh} join("\n", sort grep { $_ ne 'LoadSpy.pm' } keys %INC), "\n";
    print {$fh} defined &main::encoded_words ? "compiled on demand\n" : '';
    print {$fh} "warnings on\n" if $^W;
}
1;
PM
    for my $case (['ASCII subject' => 'Form Results here', ['strict.pm', 'warnings on']],
                  ['non-ASCII subject' => 'Reactie ✓ één', ['strict.pm', 'compiled on demand', 'warnings on']]) {
        my ($name, $subject, $want) = @$case;
        my $script = generate(recipient => 'info@site.nl', subject => $subject);
        # The first request makes the budget's file, which takes a module; every later one
        # finds it.
        post_form($script, email => 'v@voorbeeld.nl', bericht => 'eerste');
        clear_mails();
        my $res = run_cgi($script, type => 'application/x-www-form-urlencoded',
                          body => urlencode(email => 'v@voorbeeld.nl', bericht => 'Hallo é'),
                          env => { PERL5LIB => "$spy", PERL5OPT => '-MLoadSpy', LOAD_SPY_FILE => "$spy/inc" });
        is($res->{status}, 200, "$name: sent");
        is_deeply([split /\n/, slurp("$spy/inc")], $want, "$name: modules loaded, code compiled on demand or not");
    }
    clear_mails();
};

done_testing;
