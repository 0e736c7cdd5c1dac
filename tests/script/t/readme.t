# The help text's example forms must work with the script the program writes by default.
use strict;
use warnings;
use Test::More;
use Encode qw(decode);
use MailerTest;

my $readme = decode('UTF-8', slurp(data_dir() . '/readme.txt'), Encode::FB_CROAK);
like($readme, qr/chmod 755/, 'tells how to make the script executable');
like($readme, qr/cgi-bin/, 'tells where the script goes');
unlike($readme, qr/\r/, 'plain line ends');

my @forms = $readme =~ m{(<form\b.*?</form>)}gs;
is(scalar @forms, 2, 'a fixed-recipient and a variable-recipient example');

for my $i (0 .. $#forms) {
    my $form = $forms[$i];
    my %values = (name => 'Jan', email => 'jan@voorbeeld.nl', bericht => 'Hallo');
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
