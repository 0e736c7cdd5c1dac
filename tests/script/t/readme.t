# The help text's example forms must work with the script the program writes by default.
use strict;
use warnings;
use Test::More;
use Encode qw(decode);
use MailerTest;

my $readme = decode('UTF-8', slurp(data_dir() . '/readme.txt'), Encode::FB_CROAK);
like($readme, qr/chmod 755/, 'tells how to make the script executable');
like($readme, qr/cgi-bin/, 'tells where the script goes');
like($readme, qr/ALS HET NIET WERKT\n-+\n\nStart het script eerst zelf.*\n\n    perl contact\.cgi\n/s,
     'the first thing to try when the form does not work: the check from a shell');
like($readme, qr/--resend/, 'how to send what was kept');
unlike($readme, qr/\r/, 'plain line ends');

my @forms = $readme =~ m{(<form\b.*?</form>)}gs;
is(scalar @forms, 2, 'a fixed-recipient and a variable-recipient example');

for my $i (0 .. $#forms) {
    my $form = $forms[$i];
    my %values = (name => 'Jan', email => 'jan@voorbeeld.nl', bericht => 'Hallo', leeg_laten => '');
    # The field that robots fill in: out of sight by CSS, not type=hidden, skipped by Tab,
    # never filled in by the browser, not read out.
    my ($trap) = $form =~ /(<div\b[^>]*>\s*<label>[^<]*<input\b[^>]*name="leeg_laten"[^>]*>)/;
    ok($trap, "example $i: carries the honeypot field") or next;
    like($trap, qr/position: absolute; left: -10000px/, "example $i: out of sight by CSS");
    like($trap, qr/aria-hidden="true"/, "example $i: hidden from screen readers");
    like($trap, qr/type="text"/, "example $i: not type=hidden");
    like($trap, qr/tabindex="-1"/, "example $i: skipped by Tab");
    like($trap, qr/autocomplete="off"/, "example $i: not filled in by the browser");
    my @names = $form =~ /<(?:input|textarea|select)\b[^>]*\bname="([^"]+)"/g;
    my @options = $form =~ /<option value="([^"]+)"/g;
    my $variable = grep { $_ eq 'to' } @names;
    is($variable ? 1 : 0, $i, "example $i: 'to' only in the variable example");
    my $script = generate(recipient => $variable ? join(',', @options) : 'info\@uwsite.nl',
                          variable => $variable ? 1 : 0);
    like($form, qr{action="/cgi-bin/[^"]+\.cgi" method="post"}, "example $i: posts to cgi-bin");
    for my $choice ($variable ? @options : (undef)) {
        clear_mails();
        my $res = post_form($script, map { ($_ => $_ eq 'to' ? $choice : $values{$_}) } @names);
        is($res->{status}, 200, "example $i" . ($choice ? " to $choice" : '') . ': sent');
        my @m = mails();
        is(scalar @m, 1, "example $i: one mail");
        is(parse_mail($m[0]{raw})->{headers}{to}[0], $choice || 'info@uwsite.nl', "example $i: to the right address");
    }
}

done_testing;
