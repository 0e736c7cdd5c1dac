#!/usr/bin/perl
# Form mailer: mails the fields of a web form to the site's own address and thanks the visitor.
# Needs nothing beyond a stock Perl (5.10 or later; tested on 5.32 to 5.40) and a
# sendmail-compatible mail program.
use strict;
# Every warning on, for all the code as the -w switch does: loading warnings.pm for the same
# would cost more than the rest of a usual request.
BEGIN { $^W = 1 }
# A copy whose line ends a Windows editor or an upload in text mode changed cannot be read
# past the settings below; run from a shell, it says so before that.
BEGIN {
    if (!exists $ENV{GATEWAY_INTERFACE} && !exists $ENV{REQUEST_METHOD} && open my $self, '<:raw', $0) {
        read $self, my $start, 4096;
        close $self;
        if ($start =~ /\r\n[^\n]*\r\n/) {
            my ($locale) = ((grep { defined && $_ ne q{} } @ENV{qw(LC_ALL LC_MESSAGES LANG)}), q{});
            my $dutch = "@ARGV" =~ /--lang=(nl|en)/ ? $1 eq 'nl' : $locale =~ /\Anl/;
            print $dutch
                ? "FOUT: dit script heeft Windows-regeleinden (CR LF), van een upload in tekstmodus of een\n"
                . "Windows-editor; de webserver start het dan niet. Upload het opnieuw in binaire modus.\n"
                : "FAULT: this script has Windows line ends (CR LF), from an upload in text mode or a\n"
                . "Windows editor; the web server will not start it. Upload it again in binary mode.\n";
            exit 1;
        }
    }
}

# --- Settings -------------------------------------------------------------------------------
# Each setting stands alone inside a here-document with a quoted terminator, so that whatever
# was typed for it (quotes, dollars, at-signs, backslashes) stays plain text.

# The header and footer end in a line end of the script's own, so that an edited text without
# one still leaves its terminator alone on a line; chomp takes that line end off again.
chomp(my $PAGE_HEADER = <<'VANTREL_PAGE_HEADER_END');
<!DOCTYPE html>
<html lang="nl">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Formulier</title>
<style>
body { margin: 0; background: #f4f4f0; color: #222; font: 1rem/1.5 Verdana, Arial, sans-serif; }
main { max-width: 40rem; margin: 2rem auto; padding: 1.5rem 2rem; background: #fff; border: 1px solid #ccc; border-radius: 6px; }
h1 { font-size: 1.4rem; margin-top: 0; }
.fout { color: #a00000; }
table.velden { border-collapse: collapse; width: 100%; margin: 1rem 0; }
table.velden th, table.velden td { border-bottom: 1px solid #ddd; padding: 0.3rem 0.5rem; text-align: left; vertical-align: top; }
table.velden td { white-space: pre-wrap; word-break: break-word; }
a { color: #0645ad; }
</style>
</head>
<body>
<main>

VANTREL_PAGE_HEADER_END
chomp(my $PAGE_FOOTER = <<'VANTREL_PAGE_FOOTER_END');
</main>
</body>
</html>

VANTREL_PAGE_FOOTER_END

# The site's own address(es), comma-separated; a backslash before the @ is allowed.
chomp(my $RECIPIENTS = <<'VANTREL_RECIPIENTS');
webmaster\@example.com
VANTREL_RECIPIENTS

# The next statement either keeps the fixed recipients above or, when it assigns 'to',
# lets the form's field "to" pick one of them.
my $recipient = '';
$recipient = "webmaster\@example.com";

chomp(my $SUBJECT = <<'VANTREL_SUBJECT');
Form Results
VANTREL_SUBJECT
chomp(my $THANKS = <<'VANTREL_THANKS');
BDank u wel voor uw medewerking.
VANTREL_THANKS
chomp(my $VERSION_TEXT = <<'VANTREL_VERSION');
12.0
VANTREL_VERSION
chomp(my $MAIL_PROGRAM = <<'VANTREL_MAIL_PROGRAM');
/usr/sbin/sendmail
VANTREL_MAIL_PROGRAM
chomp(my $HOME_PAGE = <<'VANTREL_HOME_PAGE');
www.example.com
VANTREL_HOME_PAGE
my $SEND_REPLY = 'a090';
chomp(my $REPLY_SUBJECT = <<'VANTREL_REPLY_SUBJECT');
b090
VANTREL_REPLY_SUBJECT
chomp(my $REPLY_MESSAGE = <<'VANTREL_REPLY_MESSAGE');
c090
VANTREL_REPLY_MESSAGE
chomp(my $REQUIRED = <<'VANTREL_REQUIRED');
'email','name'
VANTREL_REQUIRED
my $SHOW_ON_THANKS = 'a080';
my $SHOW_ON_MISSING = 'a070';

# --- Settings kept by hand ------------------------------------------------------------------
# The program fills these in too, and reads them back when it opens this script; by hand,
# change only a value.

# At most this many mails an hour leave through this script, replies included; a visitor
# gets at most one reply a day. Mail over the limit waits in the spool.
my $MAILS_PER_HOUR = 100;
# The script's own folder for the sending budget and the spool. It must not be served by the
# web server. Empty: ".vantrel-<script name>" in the home folder of the user the script runs as.
my $PRIVATE_DIR = '';
# The spool keeps at most this many bytes of mail that could not be sent.
my $SPOOL_LIMIT = 10000000;
# Seconds a visitor's browser may take to send the form.
my $READ_TIMEOUT = 30;
# A field that people leave empty and robots fill in; the form the script serves carries it.
my $HONEYPOT = 'leeg_laten';
# Pages on other sites that may send this form with JavaScript: their exact origins, such as
# https://www.uwsite.nl, separated by blanks. Empty: none but the script's own site.
my $ALLOWED_ORIGINS = '';
# A page of the site's own where visitors go once their message is sent or kept: an http or
# https address, or a path on this site that starts with one /. Empty: the script's own page.
my $THANKS_URL = '';
# The language of the script's own texts for a visitor whose form and browser name neither
# Dutch nor English: 'nl' or 'en'.
my $LANGUAGE = 'nl';
