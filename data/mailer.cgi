#!/usr/bin/perl
# Form mailer: mails the fields of a web form to the site's own address and thanks the visitor.
# Needs nothing beyond a stock Perl (5.10 or later) and a sendmail-compatible mail program.
use strict;
use warnings;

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

# --- The script -----------------------------------------------------------------------------
# Only what an ordinary urlencoded post needs is compiled at start-up. Multipart bodies,
# refusals and error pages, encoded subjects, the values table and the reply wait as text in
# rare_code at the end and are compiled the first time a request needs one of them: perl
# spends more time compiling this script than running it.

my $MAX_BODY = 1_000_000;

# Taint mode (a -T on the first line) refuses to start programs under an inherited PATH.
$ENV{PATH} = '/usr/sbin:/usr/bin:/bin';
delete @ENV{qw(IFS CDPATH ENV BASH_ENV)};

# Patterns kept as strings are compiled when a request first uses them, not at every start.
my $UTF8_CHAR = '[\xC2-\xDF][\x80-\xBF]|\xE0[\xA0-\xBF][\x80-\xBF]|[\xE1-\xEC\xEE\xEF][\x80-\xBF]{2}|\xED[\x80-\x9F][\x80-\xBF]|\xF0[\x90-\xBF][\x80-\xBF]{2}|[\xF1-\xF3][\x80-\xBF]{3}|\xF4[\x80-\x8F][\x80-\xBF]{2}';
my $ATOM = q{[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+};
my $LABEL = '[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?';
my %ENTITY = ('&' => '&amp;', '<' => '&lt;', '>' => '&gt;', '"' => '&quot;', "'" => '&#39;');

my $response = eval { handle_request() };
$response = rare('failure_page', "$@") unless defined $response;
binmode STDOUT;
print $response;
exit 0;

sub handle_request {
    # The usual request, a POST of the plain urlencoded type with a length of plain digits
    # within the limit, is read here; request_fields in rare_code sorts out every other one.
    my ($method, $type, $length) = map { defined $ENV{$_} ? $ENV{$_} : '' } qw(REQUEST_METHOD CONTENT_TYPE CONTENT_LENGTH);
    my ($fields, $refusal) = $method eq 'POST' && $type eq 'application/x-www-form-urlencoded'
        && $length =~ /\A[1-9][0-9]{0,6}\z/ && $length <= $MAX_BODY
        ? body_fields($length, undef) : rare('request_fields', $method, $type, $length);
    return $refusal if $refusal;

    my @site = address_list($RECIPIENTS);
    return rare('no_recipient_page') unless @site;

    my %filled = map { $_->[1] =~ /\S/ ? ($_->[0] => 1) : () } @$fields;
    my @missing = grep { !$filled{$_} } required_names($REQUIRED);
    return rare('missing_page', \@missing, $fields) if @missing;

    my @emails = distinct(map { $_->[0] eq 'email' && $_->[1] =~ /\S/ ? trim($_->[1]) : () } @$fields);
    my $visitor = @emails == 1 ? valid_address($emails[0]) : undef;
    return rare('bad_email_page') if @emails && !defined $visitor;

    my @to = $recipient eq 'to' ? rare('chosen_recipient', $fields, \@site) : @site;
    return rare('recipient_refused_page') unless @to;

    my $lines = join('', map { (my $value = $_->[1]) =~ s/\n/\n  /g; "$_->[0]: $value\n" } @$fields);
    my $failure = send_mail(mail_text(\@to, $to[0], $visitor, $SUBJECT, $lines, 0));
    return rare('not_sent_page', $failure) if $failure;

    rare('send_reply', $visitor, $to[0]) if $SEND_REPLY eq '1' && defined $visitor;

    return page('200 OK', '<p>' . html($THANKS) . "</p>\n"
        . ($SHOW_ON_THANKS eq '1' ? rare('values_table', $fields) : '') . home_link());
}

# The fields of a body of $length bytes, in the order sent, or (undef, a page) for a body
# that is cut short or not well-formed.
sub body_fields {
    my ($length, $boundary) = @_;
    binmode STDIN;
    my $body = '';
    while (length($body) < $length) {
        last unless read(STDIN, $body, $length - length($body), length($body));
    }
    return (undef, rare('unreadable_page')) if length($body) != $length;
    my $fields = defined $boundary ? rare('parse_multipart', $body, $boundary) : parse_urlencoded($body);
    return $fields ? $fields : (undef, rare('unreadable_page'));
}

sub parse_urlencoded {
    my ($body) = @_;
    my @fields;
    for my $pair (split /&/, $body) {
        next if $pair eq '';
        my @pair = split /=/, $pair, 2;
        for (@pair) {
            tr/+/ /;
            # A broken escape such as %zz or a lone % stays as it was typed.
            s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
        }
        my $name = clean_text($pair[0]);
        push @fields, [$name, clean_text(defined $pair[1] ? $pair[1] : '')] if $name ne '';
    }
    return \@fields;
}

# Invalid UTF-8 becomes U+FFFD, line ends become LF, and other control characters go.
sub clean_text {
    my ($text) = @_;
    $text =~ s/((?:$UTF8_CHAR){1,1000})|[\x80-\xFF]/defined $1 ? $1 : "\xEF\xBF\xBD"/ge
        if $text =~ /[\x80-\xFF]/;
    $text =~ s/\r\n?/\n/g;
    $text =~ tr/\x00-\x08\x0B-\x1F\x7F//d;
    return $text;
}

sub trim {
    my ($text) = @_;
    $text =~ s/\A\s+|\s+\z//g;
    return $text;
}

sub distinct {
    my %seen;
    return grep { !$seen{$_}++ } @_;
}

sub unescape_at {
    my ($text) = @_;
    $text =~ s/\\\@/\@/g;
    return $text;
}

# One address with a strict character set and the length limits of the mail standards;
# returns it untainted, or undef.
sub valid_address {
    my ($address) = @_;
    return length($address) <= 254
        && $address =~ /\A($ATOM(?:\.$ATOM)*)\@((?:$LABEL\.)+[A-Za-z](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9]))\z/
        && length($1) <= 64 ? "$1\@$2" : undef;
}

# The addresses typed into the script; one bad entry disables the form rather than guessing.
sub address_list {
    my ($text) = @_;
    my @list;
    for my $entry (split /,/, $text) {
        $entry = trim(unescape_at($entry));
        next if $entry eq '';
        my $address = valid_address($entry);
        return () unless defined $address;
        push @list, $address;
    }
    return distinct(@list);
}

sub required_names {
    my ($text) = @_;
    my @names;
    for my $name (split /,/, $text) {
        $name =~ s/\A[\s'"]+|[\s'"]+\z//g;
        push @names, $name if $name ne '';
    }
    return distinct(@names);
}

sub mail_text {
    my ($to, $from, $reply_to, $subject, $body, $is_reply) = @_;
    (my $version = $VERSION_TEXT) =~ tr/\x20-\x7E//cd;
    # The subject is the script's own text: one line, RFC 2047 encoded when not plain ASCII.
    $subject = clean_text($subject);
    $subject =~ tr/\t\n/  /;
    $subject = rare('encoded_words', $subject) if $subject =~ /[^\x20-\x7E]/ || length($subject) > 900;
    my $encoding = $body =~ /^[^\n]{999}/m ? 'quoted-printable' : $body =~ /[\x80-\xFF]/ ? '8bit' : '7bit';
    $body = rare('quoted_printable', $body) if $encoding eq 'quoted-printable';
    return 'To: ' . join(', ', @$to) . "\nFrom: $from\n"
        . (defined $reply_to ? "Reply-To: $reply_to\n" : '')
        . "Subject: $subject\n"
        . ($is_reply ? "Auto-Submitted: auto-replied\n" : '')
        . "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
        . "Content-Transfer-Encoding: $encoding\nX-Mailer: Vantrel form mailer $version\n\n"
        . $body;
}

# Hands one message to the mail program; returns '' when it took it, else why not.
sub send_mail {
    my ($message) = @_;
    # No shell and no visitor data on the command line: the addresses travel in the headers.
    my @command = (split(' ', $MAIL_PROGRAM), '-t', '-oi');
    return 'no mail program is set' if @command == 2;
    local $SIG{PIPE} = 'IGNORE';
    # A mail program that cannot start is reported below, once.
    no warnings 'exec';
    open(my $pipe, '|-', @command) or return "cannot start $command[0]: $!";
    binmode $pipe;
    my $write_error = (print {$pipe} $message) ? '' : "$!";
    my $closed = close $pipe;
    return $closed && !$write_error ? '' : rare('mail_failure', $command[0], $closed, $write_error, $?, "$!");
}

sub html {
    my ($text) = @_;
    $text =~ s/([&<>"'])/$ENTITY{$1}/g;
    return $text;
}

# Only http and https links: an address typed without a scheme gets http://.
sub home_link {
    my $url = trim($HOME_PAGE);
    return '' if $url eq '';
    $url = "http://$url" unless $url =~ m{\Ahttps?://}i;
    return '<p><a href="' . html($url) . "\">Terug naar de homepage</a></p>\n";
}

sub page {
    my ($status, $content, @headers) = @_;
    return "Status: $status\r\n"
        . join('', map { "$_\r\n" } @headers)
        . "Content-Type: text/html; charset=UTF-8\r\n\r\n"
        . $PAGE_HEADER . $content . $PAGE_FOOTER;
}

# Calls one of the subs in rare_code, compiling them all on the first call. They see the
# settings above and run under the same strict and warnings.
sub rare {
    my $name = shift;
    if (!defined &unreadable_page) {
        eval rare_code() or die $@;
    }
    return main->can($name)->(@_);
}

# The code few requests need. The quoted terminator keeps it as plain text until rare compiles it.
sub rare_code {
    return <<'VANTREL_RARE_CODE';
# Any request but the usual one: its fields, or (undef, a page that refuses it).
sub request_fields {
    my ($method, $type, $length) = @_;
    if ($method ne 'POST') {
        return (undef, message_page('405 Method Not Allowed',
            'Dit formulier kan alleen met de methode POST worden verstuurd.', 'Allow: POST'));
    }

    my $boundary;
    if ($type =~ m{\A\s*multipart/form-data\s*(?:;|\z)}i) {
        return (undef, unreadable_page())
            unless $type =~ /;\s*boundary=(?:"([^"\r\n]{1,70})"|([^\s;",]{1,70}))/i;
        $boundary = defined $1 ? $1 : $2;
    }
    elsif ($type !~ m{\A\s*application/x-www-form-urlencoded\s*(?:;|\z)}i) {
        return (undef, message_page('415 Unsupported Media Type',
            'Het formulier is in een onbekende vorm verstuurd. Gebruik in het formulier '
            . 'method="post" met de standaard-codering of enctype="multipart/form-data".'));
    }

    # Refuse a large body before reading any of it.
    $length =~ s/\A\s+|\s+\z//g;
    $length = '0' if $length eq '';
    return (undef, unreadable_page()) unless $length =~ /\A[0-9]+\z/;
    $length =~ s/\A0+(?=.)//;
    if (length($length) > 9 || $length > $MAX_BODY) {
        return (undef, message_page('413 Content Too Large',
            'Het formulier is te groot: er kan hoogstens 1.000.000 bytes worden verstuurd. '
            . 'Er is niets verzonden.'));
    }
    return body_fields($length, $boundary);
}

# Returns the fields in the order sent, or undef for a body that is not well-formed.
# File parts are left out: uploads are not mailed.
sub parse_multipart {
    my ($body, $boundary) = @_;
    my $delimiter = "--$boundary";
    my $pos = index($body, $delimiter);
    return undef if $pos < 0 || ($pos > 0 && substr($body, $pos - 2, 2) ne "\r\n");
    $pos += length $delimiter;
    my @fields;
    while (substr($body, $pos, 2) ne '--') {
        my $line_end = index($body, "\r\n", $pos);
        return undef if $line_end < 0 || substr($body, $pos, $line_end - $pos) =~ /[^ \t]/;
        $pos = $line_end + 2;
        my $next = index($body, "\r\n$delimiter", $pos);
        return undef if $next < 0;
        my $part = substr($body, $pos, $next - $pos);
        $pos = $next + 2 + length $delimiter;

        my ($head, $content);
        if (substr($part, 0, 2) eq "\r\n") {
            ($head, $content) = ('', substr($part, 2));
        }
        else {
            my $split = index($part, "\r\n\r\n");
            return undef if $split < 0;
            ($head, $content) = (substr($part, 0, $split), substr($part, $split + 4));
        }
        $head =~ s/\r\n[ \t]+/ /g;
        my ($disposition) = $head =~ /^Content-Disposition:[ \t]*([^\r\n]*)/mi;
        return undef unless defined $disposition && $disposition =~ /\Aform-data\s*(?:;|\z)/i;
        my $name = disposition_param($disposition, 'name');
        return undef unless defined $name;
        next if defined disposition_param($disposition, 'filename');
        $name = clean_text($name);
        push @fields, [$name, clean_text($content)] if $name ne '';
    }
    return \@fields;
}

sub disposition_param {
    my ($disposition, $key) = @_;
    return $1 if $disposition =~ /;\s*\Q$key\E\s*=\s*"([^"]*)"/i;
    return $1 if $disposition =~ /;\s*\Q$key\E\s*=\s*([^\s;"]+)/i;
    return undef;
}

sub no_recipient_page {
    warn_line('no valid recipient address is set in the script');
    return message_page('500 Internal Server Error',
        'Dit formulier is niet goed ingesteld: er is geen geldig ontvangstadres. '
        . 'Er is niets verzonden.');
}

sub missing_page {
    my ($missing, $fields) = @_;
    my $content = '<h1>Niet alle verplichte velden zijn ingevuld</h1>' . "\n"
        . '<p class="fout">Vul deze velden nog in:</p>' . "\n<ul>\n"
        . join('', map { '<li>' . html($_) . "</li>\n" } @$missing) . "</ul>\n"
        . ($SHOW_ON_MISSING eq '1' ? values_table($fields) : '')
        . "<p>Ga terug naar het formulier en probeer het opnieuw.</p>\n";
    return page('400 Bad Request', $content);
}

sub bad_email_page {
    return message_page('400 Bad Request',
        'Het e-mailadres is niet geldig. Vul precies één geldig e-mailadres in.');
}

# The one typed address that the field "to" names, or nothing.
sub chosen_recipient {
    my ($fields, $site) = @_;
    my @chosen = distinct(map { lc unescape_at(trim($_->[1])) } grep { $_->[0] eq 'to' } @$fields);
    my @match = @chosen == 1 ? grep({ lc($_) eq $chosen[0] } @$site) : ();
    return @match ? ($match[0]) : ();
}

sub recipient_refused_page {
    return message_page('400 Bad Request',
        'De gekozen ontvanger is niet toegestaan. Er is niets verzonden.');
}

# Why the mail program did not take a message, from what send_mail saw.
sub mail_failure {
    my ($program, $closed, $write_error, $status, $errno) = @_;
    return "writing to $program failed: $write_error" if $closed;
    return "$program ended with status " . ($status >> 8) if $status && !($status & 127);
    return "$program was stopped by signal " . ($status & 127) if $status;
    return "$program: $errno";
}

sub not_sent_page {
    my ($failure) = @_;
    warn_line("the form mail was not sent: $failure");
    return message_page('500 Internal Server Error',
        'Uw bericht kon niet worden verstuurd. Probeer het later nog eens.');
}

# The reply carries only the author's own texts, never anything the visitor typed.
sub send_reply {
    my ($visitor, $from) = @_;
    my $failure = send_mail(mail_text([$visitor], $from, undef, $REPLY_SUBJECT, "$REPLY_MESSAGE\n", 1));
    warn_line("the reply was not sent: $failure") if $failure;
    return;
}

sub failure_page {
    my ($why) = @_;
    $why = 'unknown failure' unless $why;
    $why =~ s/\s+\z//;
    warn_line($why);
    return message_page('500 Internal Server Error',
        'Er is een fout opgetreden in het formulier. Probeer het later nog eens.');
}

sub values_table {
    my ($fields) = @_;
    return '' unless @$fields;
    return "<p>U hebt het volgende ingevuld:</p>\n<table class=\"velden\">\n"
        . join('', map { '<tr><th>' . html($_->[0]) . '</th><td>' . html($_->[1]) . "</td></tr>\n" } @$fields)
        . "</table>\n";
}

# RFC 2047 encoded words of at most 39 bytes each, which keeps even the first line, after
# "Subject: ", within 78.
sub encoded_words {
    my ($text) = @_;
    my @words;
    while (length $text) {
        my $take = length($text) < 39 ? length($text) : 39;
        # Never cut a UTF-8 sequence in two.
        $take-- while $take > 1 && $take < length($text) && (ord(substr($text, $take, 1)) & 0xC0) == 0x80;
        push @words, '=?UTF-8?B?' . base64(substr($text, 0, $take, '')) . '?=';
    }
    return join("\n ", @words);
}

# Base64 of at most 45 bytes by way of pack's uuencoding, which has the same bit layout;
# this spares loading a module for every mail with a non-ASCII subject.
sub base64 {
    my ($bytes) = @_;
    my $code = pack('u', $bytes);
    $code =~ s/\A.//;
    chop $code;
    $code =~ tr{` -_}{AA-Za-z0-9+/};
    my $padding = (3 - length($bytes) % 3) % 3;
    substr($code, -$padding) = '=' x $padding if $padding;
    return $code;
}

sub quoted_printable {
    my ($body) = @_;
    require MIME::QuotedPrint;
    return MIME::QuotedPrint::encode_qp($body);
}

sub message_page {
    my ($status, $message, @headers) = @_;
    my $title = $status =~ /\A5/ ? 'Er is een fout opgetreden' : 'Het formulier is niet verstuurd';
    return page($status, "<h1>$title</h1>\n<p class=\"fout\">" . html($message) . "</p>\n", @headers);
}

sub unreadable_page {
    return message_page('400 Bad Request',
        'Het formulier kon niet worden gelezen. Er is niets verzonden.');
}

sub warn_line {
    my ($text) = @_;
    (my $me = $0) =~ s{.*/}{};
    $text =~ s/[\r\n]+/ /g;
    print STDERR "$me: $text\n";
}

1;
VANTREL_RARE_CODE
}

__END__
