# The check from a shell names the usual faults of an uploaded copy, each with its fix, and
# speaks the author's language.
use strict;
use warnings;
use utf8;
use Test::More;
use Encode qw(decode);
use File::Temp qw(tempdir);
use MailerTest;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $script = generate(recipient => 'info@site.nl');
my $good = slurp($script);
my $uploads = tempdir('upload-XXXXXX', TMPDIR => 1, CLEANUP => 1);
my $n = 0;

# A copy as it lands on a server: its text, its mode and its folder's mode.
sub upload {
    my (%copy) = @_;
    my $folder = "$uploads/cgi-bin" . ++$n;
    mkdir $folder or die $!;
    chmod $copy{folder_mode} || 0755, $folder;
    my $path = "$folder/contact.cgi";
    spew($path, defined $copy{text} ? $copy{text} : $good);
    chmod defined $copy{mode} ? $copy{mode} : 0755, $path;
    return $path;
}

sub check {
    my ($path, @args) = @_;
    my ($out, $exit) = run_shell($path, @args);
    return (decode('UTF-8', $out), $exit);
}

(my $crlf = $good) =~ s/\n/\r\n/g;
(my $cr_first = $good) =~ s/\n/\r\n/;
(my $no_perl = $good) =~ s{\A#!/usr/bin/perl}{#!/opt/nergens/perl};
my $no_mail = generate(recipient => 'info@site.nl', mailprog => '/nonexistent/sendmail');

my @faults = (
    ['Windows line ends throughout' => { text => $crlf }, qr/FOUT: dit script heeft Windows-regeleinden \(CR LF\).*binaire modus/s],
    ['a CR on the first line only' => { text => $cr_first }, qr{FOUT: de eerste regel eindigt op een CR .*"/usr/bin/perl\\r".*binaire modus}],
    ['a byte-order mark before #!' => { text => "\xEF\xBB\xBF$good" }, qr/FOUT: voor #! staat een byte-order mark \(BOM\).*zonder BOM/],
    ['mode 0644' => { mode => 0644 }, qr/FOUT: het script is niet uitvoerbaar.*chmod 755 contact\.cgi/],
    ['mode 0777' => { mode => 0777 }, qr/FOUT: anderen dan de eigenaar mogen het script wijzigen, wat suEXEC weigert: chmod 755/],
    ['a folder with mode 0777' => { folder_mode => 0777 }, qr/FOUT: anderen dan de eigenaar mogen in de map van het script schrijven.*chmod 755 \S+cgi-bin\d+/],
    ['a missing perl' => { text => $no_perl }, qr{FOUT: /opt/nergens/perl bestaat hier niet.*vraag uw provider naar het pad van Perl}],
    ['a missing mail program' => { text => slurp($no_mail) }, qr{FOUT: /nonexistent/sendmail is niet gevonden: vraag uw provider naar het pad}],
);
for my $fault (@faults) {
    my ($what, $copy, $says) = @$fault;
    my ($out, $exit) = check(upload(%$copy));
    is($exit, 1, "$what: exit 1");
    like($out, $says, "$what: named, with its fix") or diag $out;
}

subtest 'a good copy: all is well, exit 0' => sub {
    my ($out, $exit) = check(upload());
    is($exit, 0, 'exit 0') or diag $out;
    like($out, qr/Alles in orde\./, 'says so');
    like($out, qr/Gebruiker:\s+\S+; de webserver start het script mogelijk als een andere gebruiker/,
         'names the user it ran as, and that the web server\'s may see another private folder');
};

subtest 'the script of another user' => sub {
    plan skip_all => 'only root can give a file to another user' unless $> == 0;
    my $path = upload();
    chown scalar(getpwnam 'nobody'), -1, $path;
    my ($out, $exit) = check($path);
    is($exit, 1, 'exit 1');
    like($out, qr/FOUT: het script is van nobody, deze controle draait als root: suEXEC start een script alleen als zijn eigenaar/, 'says so');
};

subtest 'hand-kept settings out of range or malformed' => sub {
    for my $case ([MAILS_PER_HOUR => q{'veel'}, qr/moet een geheel getal van 0 tot en met 100000 zijn/],
                  [SPOOL_LIMIT => '-1', qr/moet een geheel getal/],
                  [READ_TIMEOUT => '0', qr/moet een geheel getal van 1 tot en met 3600 zijn/],
                  [ALLOWED_ORIGINS => q{'https://www.site.nl/pad *'}, qr{"https://www\.site\.nl/pad" is geen herkomst}],
                  [THANKS_URL => q{'javascript:alert(1)'}, qr/moet een http- of https-adres zijn/],
                  [LANGUAGE => q{'de'}, qr/moet 'nl' of 'en' zijn/]) {
        my ($name, $value, $says) = @$case;
        my $s = generate(recipient => 'info@site.nl', $name => $value);
        my ($out, $exit) = check($s);
        is($exit, 1, "\$$name = $value: exit 1");
        like($out, qr/Instelling \$$name:[^\n]*\n\s+FOUT: [^\n]*$says/, "\$$name = $value: named") or diag $out;
    }
};

subtest 'Dutch or English: by the locale, and by --lang' => sub {
    my $path = upload(mode => 0644);
    for my $case ([{ LANG => 'nl_NL.UTF-8' } => [], 'nl'], [{ LANG => 'C' } => [], 'en'], [{ LANG => 'en_GB.UTF-8' } => [], 'en'],
                  [{ LC_ALL => 'nl_BE.UTF-8', LANG => 'en_US.UTF-8' } => [], 'nl'],
                  [{ LC_MESSAGES => 'nl_NL', LANG => 'C' } => [], 'nl'],
                  [{ LANG => 'C' } => ['--lang=nl'], 'nl'], [{ LANG => 'nl_NL.UTF-8' } => ['--lang=en'], 'en']) {
        my ($env, $args, $want) = @$case;
        my $what = join(' ', map { "$_=$env->{$_}" } sort keys %$env) . " @$args";
        my ($out, $exit) = check($path, { LANG => '', %$env }, @$args);
        like($out, $want eq 'nl' ? qr/Controle van contact\.cgi.*FOUT: het script is niet uitvoerbaar.*Niet in orde/s
                                 : qr/Check of contact\.cgi.*FAULT: the script cannot be run.*Not in order/s, "$what: $want");
        my ($resend) = check($path, { LANG => '', %$env }, @$args, '--resend');
        like($resend, $want eq 'nl' ? qr/De wachtrij is leeg/ : qr/The spool is empty/, "$what: --resend in $want");
    }
    my ($out) = check(upload(text => $crlf), { LANG => 'C' });
    like($out, qr/FAULT: this script has Windows line ends \(CR LF\)/, 'Windows line ends in English too');
};

done_testing;
