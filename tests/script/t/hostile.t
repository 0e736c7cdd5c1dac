# Requests a stranger may send. Each runs against a fixed-recipient script and against a
# variable-recipient one in taint mode with the reply on; both show the values again.
use strict;
use warnings;
use Test::More;
use MailerTest;

my $header = slurp(data_dir() . '/header.txt');
my $footer = slurp(data_dir() . '/footer.txt');
my %site = map { $_ => 1 } qw(info@site.nl verkoop@site.nl);

my %scripts = (
    fixed    => generate(recipient => 'info\@site.nl', show => 1),
    variable => generate(recipient => 'info\@site.nl,verkoop@site.nl', variable => 1, reply => 1,
                         replysubject => 'Ontvangen', replymessage => 'Dank u.', show => 1,
                         perl => '#!/usr/bin/perl -T'),
);

my $FORM = 'application/x-www-form-urlencoded';
my @ok = (email => 'v@voorbeeld.nl', bericht => 'hallo', to => 'info@site.nl');
my $evil = 'Bcc: evil@x.nl';

sub body_of { parse_mail($_[0][0]{raw})->{body} }

# expect: [status, number of mails] for both scripts, or { fixed => [...], variable => [...] }.
# Only a mail with a valid visitor address brings the reply along in the variable script.
my @cases = (
    { name => 'CR/LF in email adds a header', pairs => [@ok, email => "v\@voorbeeld.nl\r\n$evil"], expect => [400, 0] },
    { name => 'LF in email',                  pairs => [email => "v\@voorbeeld.nl\n$evil", bericht => 'x', to => 'info@site.nl'],
      expect => [400, 0] },
    { name => 'CR/LF in a plain value', pairs => [name => "Jan\r\n$evil\r\n\r\nspam", @ok],
      expect => { fixed => [200, 1], variable => [200, 2] },
      check => sub { like(body_of($_[0]), qr/^name: Jan\n  \Q$evil\E\n\n  spam\n/, "kept in the body, indented, the empty line empty") } },
    { name => 'CR/LF in a field name', pairs => ["x\r\n$evil" => 'v', @ok],
      expect => { fixed => [200, 1], variable => [200, 2] } },
    { name => 'a visitor "subject" field', pairs => [subject => "hi\r\n$evil", @ok],
      expect => { fixed => [200, 1], variable => [200, 2] },
      check => sub { is(parse_mail($_[0][0]{raw})->{subject}, 'Brennock CGI handler result', 'the author\'s subject') } },
    { name => 'CR/LF in to', pairs => [email => 'v@voorbeeld.nl', bericht => 'x', to => "info\@site.nl\r\n$evil"],
      expect => { fixed => [200, 1], variable => [400, 0] } },
    { name => 'to outside the list', pairs => [@ok, to => 'evil@x.nl'],
      expect => { fixed => [200, 1], variable => [400, 0] } },
    { name => 'to repeated, one outside', pairs => [@ok, to => 'verkoop@site.nl', to => 'evil@x.nl'],
      expect => { fixed => [200, 1], variable => [400, 0] } },
    { name => 'to as a list', pairs => [email => 'v@voorbeeld.nl', bericht => 'x', to => 'info@site.nl,evil@x.nl'],
      expect => { fixed => [200, 1], variable => [400, 0] } },
    { name => 'to missing: the first address', pairs => [email => 'v@voorbeeld.nl', bericht => 'x'],
      expect => { fixed => [200, 1], variable => [200, 2] } },
    { name => 'to with a sub-address trick', pairs => [email => 'v@voorbeeld.nl', bericht => 'x', to => 'info@site.nl.evil.nl'],
      expect => { fixed => [200, 1], variable => [400, 0] } },
    { name => 'script tags in values and names',
      pairs => [naam => '<script>window.pwned=1</script>', '<script>x</script>' => '"><img src=x onerror=alert(1)>', @ok],
      expect => { fixed => [200, 1], variable => [200, 2] },
      check => sub { like($_[1]{body}, qr/&lt;script&gt;window\.pwned=1&lt;\/script&gt;/, 'shown escaped') } },
    { name => 'script tags in a missing-fields request', pairs => [naam => '<script>window.pwned=1</script>'],
      expect => [400, 0] },
    { name => 'declared length over the limit', body => 'email=v%40voorbeeld.nl&bericht=x', length => 1_000_001,
      expect => [413, 0] },
    { name => 'absurd declared length', body => 'email=v%40voorbeeld.nl&bericht=x', length => '99999999999999999999',
      expect => [413, 0] },
    { name => 'exactly the limit', pairs => [@ok, opvulling => 'x' x (1_000_000 - length(urlencode(@ok, opvulling => '')))],
      expect => { fixed => [200, 1], variable => [200, 2] } },
    { name => 'declared length longer than the body', body => 'email=v%40voorbeeld.nl&bericht=x', length => 500,
      expect => [400, 0] },
    { name => 'declared length with blanks and zeros in front', body => urlencode(@ok),
      length => ' 00' . length(urlencode(@ok)) . ' ', expect => { fixed => [200, 1], variable => [200, 2] } },
    { name => 'no declared length (a chunked body)', body => urlencode(@ok), length => undef,
      expect => { fixed => [200, 1], variable => [200, 2] } },
    { name => 'declared length not a number', body => 'email=v%40voorbeeld.nl&bericht=x', length => '12abc',
      expect => [400, 0] },
    { name => 'broken percent escapes', body => 'email=v%40voorbeeld.nl&to=info%40site.nl&bericht=a%zz%4%&%=%&x%y=%%',
      expect => { fixed => [200, 1], variable => [200, 2] },
      check => sub { like(body_of($_[0]), qr/^bericht: a%zz%4%\n%: %\nx%y: %%\n/m, 'left as typed') } },
    { name => 'invalid UTF-8', body => 'email=v%40voorbeeld.nl&to=info%40site.nl&bericht=%FF%C3%28%C0%AF%ED%A0%80%F4%90%80%80ok%E2%82&n%FE=1',
      expect => { fixed => [200, 1], variable => [200, 2] },
      check => sub { like(body_of($_[0]), qr/^bericht: \x{FF}\x{C3}\(\x{C0}\x{AF}\x{ED}\x{A0}\x{20AC}\x{F4}\x{90}\x{20AC}\x{20AC}ok\x{E2}\x{201A}\nn\x{FE}: 1\n/m,
                               'read as Windows-1252') } },
    { name => 'invalid UTF-8 in email', body => 'email=v%FF%40voorbeeld.nl&bericht=x&to=info%40site.nl', expect => [400, 0] },
    { name => 'NUL and control bytes', pairs => [@ok, naam => "a\0b\x07c\x1b[31m"],
      expect => { fixed => [200, 1], variable => [200, 2] },
      check => sub { like(body_of($_[0]), qr/^naam: abc\[31m\n/m, 'control bytes dropped') } },
    { name => 'a repeated field', pairs => [keuze => 'a', @ok, keuze => 'b'],
      expect => { fixed => [200, 1], variable => [200, 2] },
      check => sub { like(body_of($_[0]), qr/\Akeuze: a\n.*^keuze: b\n/ms, 'each value, in order') } },
    { name => 'email repeated with another address', pairs => [@ok, email => 'ander@voorbeeld.nl'], expect => [400, 0] },
    { name => 'email repeated identically', pairs => [@ok, email => 'v@voorbeeld.nl'],
      expect => { fixed => [200, 1], variable => [200, 2] } },
    { name => 'empty body', body => '', expect => [400, 0] },
    # The query is never a form to send: a GET with fields in it gets the form.
    { name => 'GET with the fields in the query', method => 'GET', type => undef, body => '',
      env => { QUERY_STRING => 'email=v%40voorbeeld.nl&bericht=x' }, expect => [200, 0] },
    { name => 'PUT', method => 'PUT', pairs => [@ok], expect => [405, 0] },
    { name => 'text/plain', type => 'text/plain', body => "email=v\@voorbeeld.nl\r\nbericht=x\r\n", expect => [415, 0] },
    { name => 'no content type', type => undef, pairs => [@ok], expect => [415, 0] },
    { name => 'JSON', type => 'application/json', body => '{"email":"v@voorbeeld.nl"}', expect => [415, 0] },
    { name => 'form type with a charset', type => "$FORM; charset=UTF-8", pairs => [@ok],
      expect => { fixed => [200, 1], variable => [200, 2] } },
    { name => 'multipart without boundary', type => 'multipart/form-data', body => 'x', expect => [400, 0] },
    { name => 'multipart, empty boundary', type => 'multipart/form-data; boundary=', body => 'x', expect => [400, 0] },
    { name => 'multipart without its closing', type => 'multipart/form-data; boundary=zz',
      body => "--zz\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\nv\@voorbeeld.nl", expect => [400, 0] },
    { name => 'multipart part without a name', type => 'multipart/form-data; boundary=zz',
      body => "--zz\r\nContent-Disposition: form-data\r\n\r\nv\r\n--zz--\r\n", expect => [400, 0] },
    { name => 'multipart with only a file', type => 'multipart/form-data; boundary=zz',
      body => multipart('zz', [email => 'v@voorbeeld.nl', 'email.txt']), expect => [400, 0] },
);

for my $mode (sort keys %scripts) {
    for my $case (@cases) {
        my $expect = ref $case->{expect} eq 'HASH' ? $case->{expect}{$mode} : $case->{expect};
        subtest "$mode: $case->{name}" => sub {
            clear_mails();
            forget_budget($scripts{$mode});
            my $res = run_cgi($scripts{$mode},
                method => $case->{method} || 'POST',
                type   => exists $case->{type} ? $case->{type} : $FORM,
                body   => exists $case->{body} ? $case->{body} : urlencode(@{ $case->{pairs} }),
                (exists $case->{length} ? (length => $case->{length}) : ()),
                env    => $case->{env} || {});
            my @mails = mails();
            is($res->{status}, $expect->[0], "status $expect->[0]");
            is(scalar @mails, $expect->[1], "$expect->[1] mail(s)");
            is($res->{exit}, 0, 'the script ends normally');
            is($res->{stderr}, '', 'no warning or error on STDERR');
            ok(eval { page_of($res); 1 }, 'the page is valid UTF-8');
            is(index($res->{body}, $header), 0, 'page header');
            like($res->{body}, qr/\Q$footer\E\z/, 'page footer');
            unlike($res->{body}, qr/<script|<img/i, 'no visitor markup on the page');
            for my $m (@mails) {
                my $mail = eval { parse_mail($m->{raw}) };
                ok($mail, 'a well-formed message') or diag $@;
                next unless $mail;
                is_deeply($m->{args}, ['-t', '-oi', '-f', $mail->{headers}{from}[0]],
                          'command line: the site address as envelope sender, nothing of the visitor');
                my %count;
                $count{ lc $_->[0] }++ for @{ $mail->{fields} };
                my @unexpected = grep { !/\A(?:to|from|reply-to|subject|date|message-id|mime-version|content-type|content-transfer-encoding|x-mailer|auto-submitted)\z/ } keys %count;
                is_deeply(\@unexpected, [], 'no other header');
                is_deeply([grep { $count{$_} > 1 } keys %count], [], 'no header twice');
                my $is_reply = $mail->{headers}{'auto-submitted'};
                ok($site{ $mail->{headers}{from}[0] }, 'From is a site address');
                if ($is_reply) {
                    is($mail->{headers}{to}[0], 'v@voorbeeld.nl', 'reply to the validated visitor');
                    is($mail->{body}, "Dank u.\n", 'reply holds the author\'s text only');
                }
                else {
                    ok(!grep({ !$site{$_} } split /, /, $mail->{headers}{to}[0]), 'To holds site addresses only');
                }
            }
            $case->{check}->(\@mails, $res) if $case->{check} && $expect->[1];
        };
    }
}

subtest 'no declared length (a chunked body): read to its end within the cap, or refused' => sub {
    for my $case (['a body within the cap' => urlencode(@ok), 200, 1],
                  ['a body past the cap' => urlencode(@ok, opvulling => 'x' x 1_000_000), 413, 0],
                  ['no body at all' => '', 400, 0]) {
        my ($what, $body, $status, $sent) = @$case;
        clear_mails();
        my $res = run_cgi($scripts{fixed}, type => $FORM, body => $body, length => undef);
        is($res->{status}, $status, "$what: $status");
        is(scalar(mails()), $sent, "$what: $sent mail(s)");
        like(page_of($res), qr/te groot: er kan hoogstens 1\.000\.000 bytes/, "$what: says how much may be sent")
            if $status == 413;
    }
};

subtest 'email must be one valid address' => sub {
    my $script = $scripts{fixed};
    my @bad = ('v', 'v@', '@voorbeeld.nl', 'v@voorbeeld', 'v@@voorbeeld.nl', 'v w@voorbeeld.nl', 'v@voorbeeld.nl, w@voorbeeld.nl',
               '<v@voorbeeld.nl>', 'Jan <v@voorbeeld.nl>', 'v@-voorbeeld.nl', 'v@voorbeeld-.nl', 'v.@voorbeeld.nl',
               '.v@voorbeeld.nl', 'v..w@voorbeeld.nl', '"v"@voorbeeld.nl', 'v@voorbeeld.123', 'v@[127.0.0.1]',
               'v(x)@voorbeeld.nl', 'v@voorbeeld..nl', ('a' x 65) . '@voorbeeld.nl',
               'v@' . join('.', ('a' x 60) x 5) . '.nl', 'v@' . ('a' x 64) . '.nl', 'v\@voorbeeld.nl');
    for my $address (@bad) {
        clear_mails();
        my $res = post_form($script, email => $address, bericht => 'x');
        (my $shown = $address) =~ s/[^ -~]/?/g;
        is($res->{status}, 400, "'$shown' refused");
        is(scalar(mails()), 0, "'$shown': no mail");
    }
    my @good = ('v@voorbeeld.nl', ' v@voorbeeld.nl ', 'Jan.de-Vries+form@mail.voor-beeld.co.uk', q{o'brien@site.nl},
                'x@xn--bcher-kva.example', ('a' x 64) . '@voorbeeld.nl', 'v@' . join('.', ('a' x 61) x 4) . '.nl', q{!#$%&'*+/=?^_`{|}~-@voorbeeld.nl});
    for my $address (@good) {
        clear_mails();
        my $res = post_form($script, email => $address, bericht => 'x');
        is($res->{status}, 200, "'$address' accepted");
        my @m = mails();
        (my $trimmed = $address) =~ s/\A\s+|\s+\z//g;
        is(@m && parse_mail($m[0]{raw})->{headers}{'reply-to'}[0], $trimmed, "'$address': Reply-To");
    }
};

done_testing;
