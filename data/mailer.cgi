#!/usr/bin/perl
# Form mailer: mails the fields of a web form to the site's own address and thanks the visitor.
# Needs nothing beyond a stock Perl (5.10 or later) and a sendmail-compatible mail program.
use strict;
# Every warning on, for all the code as the -w switch does: loading warnings.pm for the same
# would cost more than the rest of a usual request.
BEGIN { $^W = 1 }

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
# The program does not fill these; change them here when the defaults do not suit the site.

# At most this many mails an hour leave through this script, replies included; a visitor
# gets at most one reply a day. Mail over the limit waits in the spool.
my $MAILS_PER_HOUR = 100;
# The script's own folder for the sending budget and the spool. It must not be served by the
# web server. Empty: ".vantrel-<script name>" in the home folder of the user the script runs as.
my $PRIVATE_DIR = '';
# The spool keeps at most this many bytes of mail that could not be sent.
my $SPOOL_LIMIT = 10_000_000;
# Seconds a visitor's browser may take to send the form.
my $READ_TIMEOUT = 30;
# A field that people leave empty and robots fill in; see the help text for the form's part.
my $HONEYPOT = 'leeg_laten';

# --- The script -----------------------------------------------------------------------------
# Only what an ordinary urlencoded post needs is compiled at start-up. Everything else (other
# kinds of request, refusals and error pages, the spool, the reply, the check from a shell)
# waits as text in on_demand_code at the end and is compiled the first time a request needs
# it: perl spends more time compiling this script than running it.

my $MAX_BODY    = 1_000_000;
my $MAX_FIELDS  = 1_000;
my $MAX_NAME    = 100;
my $MAX_SPOOLED = 1_000;

# Taint mode (a -T on the first line) refuses to start programs under an inherited PATH.
$ENV{PATH} = '/usr/sbin:/usr/bin:/bin';
delete @ENV{qw(IFS CDPATH ENV BASH_ENV)};

# Patterns kept as strings are compiled when a request first uses them, not at every start.
my $ATOM  = q{[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+};
my $LABEL = '[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?';

# Set when a request is answered without reading its body: some web servers lose the page
# unless the script takes the rest of the body before it ends.
my $unread_body = 0;

# Run from a shell, the script checks its own installation instead.
exit on_demand('shell', @ARGV) unless exists $ENV{GATEWAY_INTERFACE} || exists $ENV{REQUEST_METHOD};

my $response = eval { handle_request() };
$response = on_demand('failure_page', "$@") unless defined $response;
binmode STDOUT;
print @{$response};
on_demand('drain_body') if $unread_body;
exit 0;

sub handle_request {
    # The usual request, a POST of the plain urlencoded type with a length of plain digits
    # within the limit, is read here; request_fields sorts out every other one.
    my ($method, $type, $length) = map { defined $ENV{$_} ? $ENV{$_} : '' } qw(REQUEST_METHOD CONTENT_TYPE CONTENT_LENGTH);
    my ($fields, $refusal) = $method eq 'POST' && $type eq 'application/x-www-form-urlencoded'
        && $length =~ /\A[1-9][0-9]{0,6}\z/ && $length <= $MAX_BODY
        ? body_fields($length, undef) : on_demand('request_fields', $method, $type, $length);
    return $refusal if $refusal;
    return on_demand('empty_page') unless @{$fields};

    # A robot fills in every field it finds; it gets the thanks page and nothing is sent.
    my @trap = grep { $_->[0] eq $HONEYPOT } @{$fields};
    if (@trap) {
        return on_demand('honeypot_page', $fields) if grep { $_->[1] ne '' } @trap;
        $fields = [grep { $_->[0] ne $HONEYPOT } @{$fields}];
    }

    my @site = address_list($RECIPIENTS);
    return on_demand('no_recipient_page') unless @site;

    my %filled = map { $_->[1] =~ /\S/ ? ($_->[0] => 1) : () } @{$fields};
    my @missing = grep { !$filled{$_} } required_names($REQUIRED);
    return on_demand('missing_page', \@missing, $fields) if @missing;

    my @emails = distinct(map { $_->[0] eq 'email' && $_->[1] =~ /\S/ ? trim($_->[1]) : () } @{$fields});
    my $visitor = @emails == 1 ? valid_address($emails[0]) : undef;
    return on_demand('bad_email_page') if @emails && !defined $visitor;

    my @to = $recipient eq 'to' ? on_demand('chosen_recipient', $fields, \@site) : @site;
    return on_demand('recipient_refused_page') unless @to;

    my $lines = join q{}, map { "$_->[0]: " . indented($_->[1]) . "\n" } @{$fields};
    my $mail = mail_text(to => \@to, from => $to[0], reply_to => $visitor, subject => $SUBJECT, body => $lines);
    my $private = private_dir();
    my $budget = budget($private, 1);
    my $failure = $budget ? send_mail($mail, $to[0]) : 'the sending budget of this hour is spent';
    return on_demand('keep_page', $private, $mail, $failure, !$budget) if $failure;

    on_demand('send_reply', $private, $visitor, $to[0]) if $SEND_REPLY eq '1' && defined $visitor;

    return thanks_page($fields);
}

# The fields of a body of $length bytes, in the order sent, or (undef, a page) for a body
# that is cut short, too slow, too big in fields or not well-formed.
sub body_fields {
    my ($length, $boundary) = @_;
    binmode STDIN;
    my $body = q{};
    local $SIG{ALRM} = sub { die "timeout\n" };
    alarm $READ_TIMEOUT;
    my $in_time = eval {
        while (length($body) < $length) {
            last unless read STDIN, $body, $length - length($body), length $body;
        }
        1;
    };
    alarm 0;
    return (undef, on_demand('timeout_page')) unless $in_time;
    return (undef, on_demand('unreadable_page')) if length($body) != $length;
    return defined $boundary ? on_demand('parse_multipart', $body, $boundary) : parse_urlencoded($body);
}

sub parse_urlencoded {
    my ($body) = @_;
    my @fields;
    # Every pair counts towards the limit, so that no body is worth more work than its size.
    while ($body =~ /([^&]+)/g) {
        return (undef, on_demand('too_big_page')) if @fields == $MAX_FIELDS;
        my @pair = split /=/, $1, 2;
        # Even fully escaped, a name this long cannot come within the limit.
        return (undef, on_demand('too_big_page')) if length $pair[0] > 3 * $MAX_NAME;
        for (@pair) {
            tr/+/ /;
            # A broken escape such as %zz or a lone % stays as it was typed. Escapes that follow
            # each other, as letters beyond ASCII come, are decoded a run at a time.
            s/((?:%[0-9A-Fa-f]{2})+)/(my $hex = $1) =~ tr{%}{}d; pack 'H*', $hex/ge if index($_, q{%}) >= 0;
        }
        push @fields, [field_name($pair[0]), clean_text(defined $pair[1] ? $pair[1] : q{})];
        return (undef, on_demand('too_big_page')) if length $fields[-1][0] > $MAX_NAME;
    }
    return [grep { $_->[0] ne q{} } @fields];
}

# The further lines of a value stand indented under its name; empty ones stay empty.
sub indented {
    my ($value) = @_;
    if (index($value, "\n\n") < 0) {
        $value =~ s/\n/\n  /g;
    }
    else {
        $value =~ s/\n(?=[^\n])/\n  /g;
    }
    return $value;
}

# A name is one line: a line break in it could otherwise forge a line of the mail.
sub field_name {
    my ($typed) = @_;
    my $name = clean_text($typed);
    $name =~ tr/\n/ /;
    return $name;
}

# Text that is not UTF-8 was typed in Windows-1252; line ends become LF and other control
# characters go.
sub clean_text {
    my ($text) = @_;
    $text = on_demand('from_windows_1252', $text) if $text =~ /[\x80-\xFF]/ && !is_utf8_text($text);
    if (index($text, "\r") >= 0) {
        $text =~ s/\r\n/\n/g;
        $text =~ tr/\r/\n/;
    }
    $text =~ tr/\x00-\x08\x0B-\x1F\x7F//d;
    return $text;
}

sub is_utf8_text {
    my ($bytes) = @_;
    # Surrogates and code points past U+10FFFF are not UTF-8, though perl would take them.
    # Each test on its own starts from a fixed byte, which keeps it to the speed of a search.
    return $bytes !~ /\xED[\xA0-\xBF]/ && $bytes !~ /\xF4[\x90-\xBF]/ && $bytes !~ tr/\xF5-\xFF//
        && utf8::decode($bytes);
}

# Leading and trailing white space off, in time linear in the text whatever it holds.
sub trim {
    my ($text) = @_;
    $text =~ s/\A\s+//;
    return $text =~ /\A.*\S/s ? substr($text, 0, $+[0]) : q{};
}

sub distinct {
    my (@values) = @_;
    my %seen;
    return grep { !$seen{$_}++ } @values;
}

sub unescape_at {
    my ($text) = @_;
    $text =~ s/\\\@/\@/g;
    return $text;
}

# One address with a strict character set and the length limits of the mail standards;
# returns it untainted, or nothing.
sub valid_address {
    my ($address) = @_;
    return unless length($address) <= 254 && $address =~ m{
        \A ($ATOM (?: [.] $ATOM)*)                                   # local part
        \@ ((?: $LABEL [.])+ [A-Za-z] (?: [A-Za-z0-9-]{0,61} [A-Za-z0-9])) \z   # domain
    }x && length($1) <= 64;
    return "$1\@$2";
}

# The addresses typed into the script; one bad entry disables the form rather than guessing.
sub address_list {
    my ($text) = @_;
    my @list;
    for my $entry (split /,/, $text) {
        $entry = trim(unescape_at($entry));
        next if $entry eq q{};
        my $address = valid_address($entry);
        return unless defined $address;
        push @list, $address;
    }
    return distinct(@list);
}

sub required_names {
    my ($text) = @_;
    my @names;
    for my $name (split /,/, $text) {
        $name =~ s/\A[\s'"]+//;
        $name = reverse $name;
        $name =~ s/\A[\s'"]+//;
        push @names, scalar reverse $name if $name ne q{};
    }
    return distinct(@names);
}

# The message as the mail program gets it. Arguments: to (a list), from, reply_to (or undef),
# subject, body, and auto_reply for the reply to a visitor.
sub mail_text {
    my (%mail) = @_;
    (my $version = $VERSION_TEXT) =~ tr/\x20-\x7E//cd;
    # The subject is the script's own text: one line, RFC 2047 encoded when not plain ASCII.
    my $subject = clean_text($mail{subject});
    $subject =~ tr/\t\n/  /;
    $subject = on_demand('encoded_words', $subject) if $subject =~ /[^\x20-\x7E]/ || length($subject) > 900;
    my $body = $mail{body};
    my $encoding = $body =~ /[\x80-\xFF]/ ? '8bit' : '7bit';
    # Lines over the limit of the mail standards need an encoding: the smaller of two.
    ($encoding, $body) = on_demand('encode_long_lines', $body) if has_long_line($body, 999);
    my @now = gmtime;
    my $date = sprintf '%s, %d %s %d %02d:%02d:%02d +0000', (qw(Sun Mon Tue Wed Thu Fri Sat))[$now[6]],
        $now[3], (qw(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec))[$now[4]], $now[5] + 1900, @now[2, 1, 0];
    my $id = sprintf '<%d.%d.%04x%04x%s>', time, $$, rand 65_536, rand 65_536, $mail{from} =~ /(\@.*)/;
    return 'To: ' . join(', ', @{ $mail{to} }) . "\nFrom: $mail{from}\n"
        . (defined $mail{reply_to} ? "Reply-To: $mail{reply_to}\n" : q{})
        . "Subject: $subject\nDate: $date\nMessage-ID: $id\n"
        . ($mail{auto_reply} ? "Auto-Submitted: auto-replied\n" : q{})
        . "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
        . "Content-Transfer-Encoding: $encoding\nX-Mailer: Vantrel form mailer $version\n\n"
        . $body;
}

# Whether a line of the text holds $limit bytes or more. Such a line covers a multiple of
# $limit, so looking around those places alone is enough, whatever the number of lines.
sub has_long_line {
    my ($text, $limit) = @_;
    for (my $at = 0; $at < length $text; $at += $limit) {
        my $end = index $text, "\n", $at;
        $end = length $text if $end < 0;
        return 1 if $end - rindex($text, "\n", $at - 1) - 1 >= $limit;
    }
    return 0;
}

# Hands one message to the mail program; returns '' when it took it, else why not.
sub send_mail {
    my ($message, $sender) = @_;
    # No shell and no visitor data on the command line: the addresses travel in the headers,
    # and the envelope sender is the site's own address, which bounces then reach.
    my @command = (split(q{ }, $MAIL_PROGRAM), '-t', '-oi', '-f', $sender);
    return 'no mail program is set' if @command == 4;
    local $SIG{PIPE} = 'IGNORE';
    my $pipe = do {
        local $^W = 0;    # a mail program that cannot start is reported once, by the caller
        # The handle leaves this block for the message to be written; it is closed below.
        open my $handle, '|-', @command or return "cannot start $command[0]: $!";    ## no critic (RequireBriefOpen)
        $handle;
    };
    binmode $pipe;
    my $write_error = (print {$pipe} $message) ? q{} : "$!";
    my $closed = close $pipe;
    return $closed && !$write_error ? q{} : on_demand('mail_failure', $command[0], $closed, $write_error, $?, "$!");
}

# The folder the script keeps its budget and spool in, made when missing; nothing, with one
# line on STDERR, when it cannot be used.
sub private_dir {
    my $dir = $PRIVATE_DIR;
    if ($dir eq q{}) {
        # Both parts come from outside the script, so taint mode wants them checked.
        my ($home) = ((getpwuid $>)[7] || q{}) =~ m{\A(/[^\0]*)\z};
        (my $name = $0) =~ s{\A.*[/\\]|[.]cgi\z}{}g;
        $name =~ tr/A-Za-z0-9._-/_/c;
        ($name) = $name =~ /\A([\w.-]*)\z/;
        $dir = defined $home ? "$home/.vantrel-$name" : q{};
    }
    return $dir if -d $dir && -w _ && -x _;
    return $dir if $dir ne q{} && mkdir $dir, 0700;
    my $why = $dir eq q{} ? 'there is no home folder' : "$!";
    # Another request may have made it meanwhile.
    return $dir if -d $dir && -w _ && -x _;
    $why = 'it is not a folder the script may write in' if -e $dir;
    on_demand('warn_line', "the private folder $dir cannot be used ($why): "
        . 'the sending budget is not enforced and no mail can be kept');
    return;
}

# Takes up to $want mails from this hour's budget and returns how many it may send. Without
# a private folder, or when its file cannot be used, the budget is not enforced.
sub budget {
    my ($dir, $want) = @_;
    return $want unless defined $dir;
    my $now = time;
    my $granted = eval {
        locked_list("$dir/sent", sub {
            my @recent = grep { /\A[0-9]+\z/ && $_ > $now - 3600 } @_;
            my $room = $MAILS_PER_HOUR - @recent;
            my $take = $room < $want ? ($room > 0 ? $room : 0) : $want;
            return ([@recent, ($now) x $take], $take);
        });
    };
    return $granted if defined $granted;
    on_demand('warn_line', "the sending budget in $dir cannot be kept ($@): it is not enforced");
    return $want;
}

# Hands the lines of $file to $edit under an exclusive lock and writes back the list it
# returns first; returns what it returns second. Dies when the file cannot be used.
sub locked_list {
    my ($file, $edit) = @_;
    open(my $fh, '+>>', $file) or die "$file: $!\n";
    flock $fh, 2 or die "$file: $!\n";    # 2: an exclusive lock
    seek $fh, 0, 0 or die "$file: $!\n";
    my ($keep, $result) = $edit->(split /\n/, do { local $/ = undef; <$fh> } || q{});
    truncate $fh, 0 or die "$file: $!\n";
    print {$fh} map { "$_\n" } @{$keep} or die "$file: $!\n";
    close $fh or die "$file: $!\n";
    return $result;
}

sub thanks_page {
    my ($fields) = @_;
    return page('200 OK', [], '<p>' . html($THANKS) . "</p>\n",
        ($SHOW_ON_THANKS eq '1' ? on_demand('values_table', $fields) : ()), home_link());
}

# Text as the content of an element. One pass a character: fixed replacements run at the
# speed of a plain search.
sub html {
    my ($text) = @_;
    $text =~ s/&/&amp;/g;
    $text =~ s/</&lt;/g;
    $text =~ s/>/&gt;/g;
    return $text;
}

# Text as the value of an attribute in double quotes.
sub attribute {
    my ($value) = @_;
    my $text = html($value);
    $text =~ s/"/&quot;/g;
    return $text;
}

# Only http and https links: an address typed without a scheme gets http://.
sub home_link {
    my $url = trim($HOME_PAGE);
    return q{} if $url eq q{};
    $url = "http://$url" unless $url =~ m{\Ahttps?://}i;
    return '<p><a href="' . attribute($url) . "\">Terug naar de homepage</a></p>\n";
}

# A response: the status, any other headers, and the page between the header and footer,
# kept in pieces so that a large page is never copied whole.
sub page {
    my ($status, $headers, @content) = @_;
    return ["Status: $status\r\n", map({ "$_\r\n" } @{$headers}),
            "Content-Type: text/html; charset=UTF-8\r\n\r\n", $PAGE_HEADER, @content, $PAGE_FOOTER];
}

# Calls one of the subs in on_demand_code, compiling them all on the first call. They see the
# settings above and run under the same strict and warnings.
sub on_demand {
    my ($name, @args) = @_;
    if (!defined &unreadable_page) {
        eval on_demand_code() or die "the code for uncommon requests does not compile: $@";
    }
    my $sub = main->can($name) or die "no sub $name in the code for uncommon requests\n";
    return $sub->(@args);
}

# The code few requests need. The quoted terminator keeps it as plain text until on_demand
# compiles it; the #line in front makes its warnings name their real place in this file.
sub on_demand_code {
    return '#line ' . (__LINE__ + 1) . ' "' . __FILE__ . qq{"\n} . <<'VANTREL_ON_DEMAND_CODE';
# Any request but the usual one: its fields, or (undef, a page that answers it).
sub request_fields {
    my ($method, $type, $length) = @_;
    $unread_body = 1;
    if ($method eq 'GET' && (!defined $ENV{QUERY_STRING} || $ENV{QUERY_STRING} eq q{})) {
        return (undef, installed_page());
    }
    if ($method ne 'POST') {
        return (undef, message_page('405 Method Not Allowed',
            'Dit formulier kan alleen met de methode POST worden verstuurd.', 'Allow: POST'));
    }

    my $boundary;
    if ($type =~ m{\A\s*multipart/form-data\s*(?:;|\z)}i) {
        return (undef, unreadable_page())
            unless $type =~ m{; \s* boundary= (?: "([^"\r\n]{1,70})" | ([^\s;",]{1,70}) )}xi;
        $boundary = defined $1 ? $1 : $2;
    }
    elsif ($type !~ m{\A\s*application/x-www-form-urlencoded\s*(?:;|\z)}i) {
        return (undef, message_page('415 Unsupported Media Type',
            'Het formulier is in een onbekende vorm verstuurd. Gebruik in het formulier '
            . 'method="post" met de standaard-codering of enctype="multipart/form-data".'));
    }

    # Refuse a large body before reading any of it.
    $length = trim($length);
    $length = '0' if $length eq q{};
    return (undef, unreadable_page()) unless $length =~ /\A[0-9]+\z/;
    $length =~ s/\A0+(?=.)//;
    if (length($length) > 9 || $length > $MAX_BODY) {
        return (undef, message_page('413 Content Too Large',
            'Het formulier is te groot: er kan hoogstens 1.000.000 bytes worden verstuurd. '
            . 'Er is niets verzonden.'));
    }
    $unread_body = 0;
    return body_fields($length, $boundary);
}

# Takes what is left of the body, until it ends or the time for it is up, and drops it.
sub drain_body {
    close STDOUT;
    binmode STDIN;
    local $SIG{ALRM} = sub { die "timeout\n" };
    alarm $READ_TIMEOUT;
    eval {
        my $chunk;
        while (read STDIN, $chunk, 65_536) { }
        1;
    };
    alarm 0;
    return;
}

# Returns the fields in the order sent, or (undef, a page) for a body that is not
# well-formed or has too many parts. Files are left out: uploads are not mailed.
sub parse_multipart {
    my ($body, $boundary) = @_;
    my $delimiter = "--$boundary";
    my $pos = index $body, $delimiter;
    return (undef, unreadable_page()) if $pos < 0 || ($pos > 0 && substr($body, $pos - 2, 2) ne "\r\n");
    $pos += length $delimiter;
    my @fields;
    my $parts = 0;
    while (substr($body, $pos, 2) ne q{--}) {
        return (undef, too_big_page()) if ++$parts > $MAX_FIELDS;
        my $line_end = index $body, "\r\n", $pos;
        return (undef, unreadable_page()) if $line_end < 0 || substr($body, $pos, $line_end - $pos) =~ /[^ \t]/;
        $pos = $line_end + 2;
        my $next = index $body, "\r\n$delimiter", $pos;
        return (undef, unreadable_page()) if $next < 0;
        my $part = substr $body, $pos, $next - $pos;
        $pos = $next + 2 + length $delimiter;

        my ($head, $content) = substr($part, 0, 2) eq "\r\n" ? (q{}, substr $part, 2) : ();
        if (!defined $head) {
            my $split = index $part, "\r\n\r\n";
            return (undef, unreadable_page()) if $split < 0;
            ($head, $content) = (substr($part, 0, $split), substr $part, $split + 4);
        }
        $head =~ s/\r\n[ \t]+/ /g;
        my ($disposition) = $head =~ /^Content-Disposition:[ \t]*([^\r\n]*)/mi;
        return (undef, unreadable_page())
            unless defined $disposition && $disposition =~ /\Aform-data\s*(?:;|\z)/i;
        my ($name) = $disposition =~ m{; \s* name \s* = \s* (?: "([^"]*)" | ([^\s;"]+) )}xi;
        $name = $2 unless defined $name;
        return (undef, unreadable_page()) unless defined $name;
        # A file, under either spelling of its name, or a set of files.
        next if $disposition =~ /;\s*filename\*?\s*=/i || $head =~ m{^Content-Type:[ \t]*multipart/}mi;
        $name = field_name($name);
        return (undef, too_big_page()) if length $name > $MAX_NAME;
        push @fields, [$name, clean_text($content)] if $name ne q{};
    }
    return \@fields;
}

# Windows-1252 to UTF-8; the five bytes it leaves unassigned stand for the C1 controls of
# the same number.
sub from_windows_1252 {
    my ($text) = @_;
    # From 0xA0 on the code is Latin-1, which is what the bytes mean as characters.
    utf8::upgrade($text);
    $text =~ tr/\x80-\x9F/\x{20AC}\x{81}\x{201A}\x{192}\x{201E}\x{2026}\x{2020}\x{2021}\x{2C6}\x{2030}\x{160}\x{2039}\x{152}\x{8D}\x{17D}\x{8F}\x{90}\x{2018}\x{2019}\x{201C}\x{201D}\x{2022}\x{2013}\x{2014}\x{2DC}\x{2122}\x{161}\x{203A}\x{153}\x{9D}\x{17E}\x{178}/;
    utf8::encode($text);
    return $text;
}

sub installed_page {
    my ($program) = mail_program_path();
    my %usable = ('Mailprogramma bruikbaar' => defined $program && -x $program,
                  'Privémap bruikbaar'      => defined private_dir());
    return page('200 OK', [], "<h1>Het formulier is geïnstalleerd</h1>\n"
        . "<p>Dit formulier-script is geïnstalleerd en werkt. Het neemt formulieren aan die met "
        . "method=&quot;post&quot; worden verstuurd.</p>\n<ul>\n"
        . join(q{}, map { "<li>$_: " . ($usable{$_} ? 'ja' : 'nee') . "</li>\n" } sort keys %usable)
        . "</ul>\n");
}

# The full path of the mail program as the script would start it, or nothing.
sub mail_program_path {
    my ($program) = split q{ }, $MAIL_PROGRAM;
    return unless defined $program;
    return $program if $program =~ m{/};
    for my $dir (split /:/, $ENV{PATH}) {
        return "$dir/$program" if -f "$dir/$program";
    }
    return;
}

sub empty_page {
    return message_page('400 Bad Request', 'Het formulier was leeg. Er is niets verzonden.');
}

sub too_big_page {
    return message_page('413 Content Too Large',
        "Het formulier heeft te veel velden: er kunnen hoogstens $MAX_FIELDS velden worden verstuurd, "
        . "met namen van hoogstens $MAX_NAME tekens. Er is niets verzonden.");
}

sub timeout_page {
    return message_page('408 Request Timeout',
        'Het formulier kwam niet op tijd binnen. Er is niets verzonden. Probeer het opnieuw.');
}

sub honeypot_page {
    my ($fields) = @_;
    warn_line("the field $HONEYPOT was filled in, as only robots do: nothing was sent");
    return thanks_page([grep { $_->[0] ne $HONEYPOT } @{$fields}]);
}

sub no_recipient_page {
    warn_line('no valid recipient address is set in the script');
    return message_page('500 Internal Server Error',
        'Dit formulier is niet goed ingesteld: er is geen geldig ontvangstadres. '
        . 'Er is niets verzonden.');
}

sub missing_page {
    my ($missing, $fields) = @_;
    return page('400 Bad Request', [], "<h1>Niet alle verplichte velden zijn ingevuld</h1>\n"
        . qq{<p class="fout">Vul deze velden nog in:</p>\n<ul>\n}
        . join(q{}, map { '<li>' . html($_) . "</li>\n" } @{$missing}) . "</ul>\n",
        ($SHOW_ON_MISSING eq '1' ? values_table($fields) : ()),
        "<p>Ga terug naar het formulier en probeer het opnieuw.</p>\n");
}

sub bad_email_page {
    return message_page('400 Bad Request',
        'Het e-mailadres is niet geldig. Vul precies één geldig e-mailadres in.');
}

# The one typed address that the field "to" names, or nothing.
sub chosen_recipient {
    my ($fields, $site) = @_;
    my @chosen = distinct(map { lc unescape_at(trim($_->[1])) } grep { $_->[0] eq 'to' } @{$fields});
    my @match = @chosen == 1 ? grep { lc($_) eq $chosen[0] } @{$site} : ();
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

# A form mail that did not go out is kept in the spool when there is room, so that it can be
# sent later (see --resend); the visitor learns its number. Otherwise it is an error.
sub keep_page {
    my ($dir, $message, $failure, $over_budget) = @_;
    my ($number, $why) = defined $dir ? spool_message($dir, $message) : (undef, 'there is no private folder');
    if (defined $number) {
        warn_line("the form mail was not sent ($failure): kept in the spool as $number");
        return message_page('202 Accepted',
            "Uw bericht is bewaard onder nummer $number. Het kon nu niet worden verstuurd "
            . 'en gaat alsnog weg zodra dat weer kan.', 'title:Uw bericht is ontvangen');
    }
    warn_line("the form mail was not sent ($failure) and not kept: $why");
    return message_page('503 Service Unavailable',
        'Er worden op dit moment te veel berichten verstuurd. Uw bericht is niet verzonden; '
        . 'probeer het later opnieuw.', 'Retry-After: 3600') if $over_budget;
    return message_page('500 Internal Server Error',
        'Uw bericht kon niet worden verstuurd. Probeer het later nog eens.');
}

# Writes the message into the spool as a file of its own, all at once; returns its number,
# or (undef, why not).
sub spool_message {
    my ($dir, $message) = @_;
    my $spool = "$dir/spool";
    # Another request may make the folder at the same moment.
    return (undef, "$spool: $!") unless -d $spool || mkdir($spool, 0700) || -d $spool;
    my ($count, $bytes) = spool_size($spool);
    # A flood of small mails is bounded by their number too, so that counting stays cheap.
    return (undef, "the spool is full ($count messages, $bytes of $SPOOL_LIMIT bytes)")
        if $bytes + length $message > $SPOOL_LIMIT || $count >= $MAX_SPOOLED;
    my @digits = ('A' .. 'H', 'J' .. 'N', 'P' .. 'Z', '2' .. '9');
    my $number;
    do {
        $number = join q{}, map { $digits[rand @digits] } 1 .. 8;
        substr $number, 4, 0, q{-};
    } while -e "$spool/$number.eml";
    my $temporary = "$spool/.$number.$$.tmp";
    return $number if write_private_file($temporary, $message) && rename $temporary, "$spool/$number.eml";
    my $error = "$!";
    unlink $temporary;
    return (undef, "$spool: $error");
}

# The whole of a file, or nothing.
sub read_file {
    my ($path) = @_;
    open my $fh, '<:raw', $path or return;
    my $text = do { local $/ = undef; <$fh> };
    close $fh or return;
    return defined $text ? $text : q{};
}

# Writes a file that only the script's user may read, in one go and flushed to disk; true
# when all of it went.
sub write_private_file {
    my ($path, $text) = @_;
    require IO::Handle;
    my $umask = umask 077;
    my $opened = open my $fh, '>:raw', $path;
    umask $umask;
    return unless $opened;
    my $written = (print {$fh} $text) && $fh->flush && $fh->sync;
    return close($fh) && $written;
}

# How many messages the spool holds and their size in bytes.
sub spool_size {
    my ($spool) = @_;
    my @numbers = spooled_numbers($spool);
    my $bytes = 0;
    $bytes += -s "$spool/$_.eml" || 0 for @numbers;
    return (scalar @numbers, $bytes);
}

# The numbers of the messages in the spool.
sub spooled_numbers {
    my ($spool) = @_;
    opendir my $dh, $spool or return;
    my @numbers = map { /\A([A-Z0-9]{4}-[A-Z0-9]{4})[.]eml\z/ ? $1 : () } readdir $dh;
    closedir $dh;
    return @numbers;
}

# The reply carries only the author's own texts, never anything the visitor typed. Each
# address gets one a day, within the budget of the hour.
sub send_reply {
    my ($dir, $visitor, $from) = @_;
    return unless first_reply_today($dir, $visitor) && budget($dir, 1);
    my $failure = send_mail(mail_text(to => [$visitor], from => $from, subject => $REPLY_SUBJECT,
                                      body => "$REPLY_MESSAGE\n", auto_reply => 1), $from);
    warn_line("the reply was not sent: $failure") if $failure;
    return;
}

# Whether $visitor had no reply in the last 24 hours; notes this one. Addresses are kept as
# keyed hashes only.
sub first_reply_today {
    my ($dir, $visitor) = @_;
    return 1 unless defined $dir;
    my $now = time;
    my $first = eval {
        require Digest::SHA;
        my $mark = Digest::SHA::hmac_sha256_hex(lc $visitor, private_key($dir));
        locked_list("$dir/replies", sub {
            my @recent = grep { /\A([0-9]+) [0-9a-f]{64}\z/ && $1 > $now - 86_400 } @_;
            my $seen = grep { substr($_, -64) eq $mark } @recent;
            return ($seen ? \@recent : [@recent, "$now $mark"], !$seen);
        });
    };
    return $first if defined $first;
    warn_line("the replies in $dir cannot be counted ($@): the limit of one a day is not enforced");
    return 1;
}

# A random key of this folder's own, made on first use, so that the hashes say nothing
# outside it.
sub private_key {
    my ($dir) = @_;
    my $file = "$dir/key";
    my $key = read_file($file);
    return $key if defined $key && length $key >= 32;
    $key = join q{}, map { sprintf '%02x', rand 256 } 1 .. 32;
    if (open my $random, '<:raw', '/dev/urandom') {
        $key = unpack 'H*', $key if read $random, $key, 32;
        close $random;
    }
    die "$file: $!\n" unless write_private_file($file, $key);
    return $key;
}

sub failure_page {
    my ($why) = @_;
    $why = 'unknown failure' unless $why;
    $why =~ s/\s+\z//;
    warn_line($why);
    return message_page('500 Internal Server Error',
        'Er is een fout opgetreden in het formulier. Probeer het later nog eens.');
}

# The fields as the page's pieces.
sub values_table {
    my ($fields) = @_;
    return unless @{$fields};
    return (qq{<p>U hebt het volgende ingevuld:</p>\n<table class="velden">\n},
            map({ ('<tr><th>', html($_->[0]), '</th><td>', html($_->[1]), "</td></tr>\n") } @{$fields}),
            "</table>\n");
}

# RFC 2047 encoded words of at most 39 bytes each, which keeps even the first line, after
# "Subject: ", within 78.
sub encoded_words {
    my ($text) = @_;
    my @words;
    while (length $text) {
        my $take = length($text) < 39 ? length $text : 39;
        # Never cut a UTF-8 sequence in two.
        $take-- while $take > 1 && $take < length($text) && (ord(substr $text, $take, 1) & 0xC0) == 0x80;
        (my $word = base64(substr $text, 0, $take, q{})) =~ tr/\n//d;
        push @words, "=?UTF-8?B?$word?=";
    }
    return join "\n ", @words;
}

# Base64 in lines of 60 characters by way of pack's uuencoding, which has the same bit
# layout; this spares loading a module.
sub base64 {
    my ($bytes) = @_;
    my $code = pack 'u', $bytes;
    $code =~ s/^.//mg;
    $code =~ tr{` -_}{AA-Za-z0-9+/};
    my $padding = (3 - length($bytes) % 3) % 3;
    substr($code, -1 - $padding, $padding) = q{=} x $padding if $padding;
    return $code;
}

# A body with over-long lines goes out in quoted-printable when that stays small (mostly
# plain ASCII), else in base64; returns the encoding and the encoded body.
sub encode_long_lines {
    my ($body) = @_;
    my $escapes = $body =~ tr/=\x00-\x08\x0B-\x1F\x7F-\xFF//;
    # Quoted-printable costs work per line as well: many short lines go in base64 too.
    my $lines = $body =~ tr/\n//;
    return ('base64', base64($body)) if $escapes * 6 > length($body) || $lines * 80 > length $body;
    return ('quoted-printable', quoted_printable($body));
}

# Quoted-printable in lines of at most 76 characters, in time linear in the text.
sub quoted_printable {
    my ($text) = @_;
    my $out = q{};
    for my $line (split /\n/, $text, -1) {
        $line =~ s/([^\t\x20-\x3C\x3E-\x7E])/sprintf '=%02X', ord $1/ge;
        # White space before a line end would be lost in transport.
        $line =~ s/([\t ])\z/sprintf '=%02X', ord $1/e;
        my $at = 0;
        while (length($line) - $at > 76) {
            my $take = 75;
            # Never cut an =XX in two.
            $take-- while substr($line, $at + $take - 1, 1) eq q{=} || substr($line, $at + $take - 2, 1) eq q{=};
            $out .= substr($line, $at, $take) . "=\n";
            $at += $take;
        }
        $out .= substr($line, $at) . "\n";
    }
    chop $out;
    return $out;
}

# A page with one message. A header "title:..." names the page's heading instead of the
# usual one for its status.
sub message_page {
    my ($status, $message, @headers) = @_;
    my $title = $status =~ /\A5/ ? 'Er is een fout opgetreden' : 'Het formulier is niet verstuurd';
    $title = substr shift(@headers), 6 if @headers && $headers[0] =~ /\Atitle:/;
    return page($status, \@headers, '<h1>' . html($title) . "</h1>\n<p class=\"fout\">" . html($message) . "</p>\n");
}

sub unreadable_page {
    return message_page('400 Bad Request',
        'Het formulier kon niet worden gelezen. Er is niets verzonden.');
}

sub warn_line {
    my ($text) = @_;
    $text =~ s/[\r\n]+/ /g;
    print {*STDERR} script_file(), ": $text\n";
    return;
}

# The script's file name, without its folder.
sub script_file {
    (my $file = $0) =~ s{.*/}{};
    return $file;
}

# --- From a shell -----------------------------------------------------------------------------

# perl form.cgi: checks the installation; --resend: sends what the spool holds; --settings:
# every setting as the script reads it. Returns the exit code.
sub shell {
    my ($command) = @_;
    return check_report() unless defined $command;
    return resend() if $command eq '--resend';
    return print_settings() if $command eq '--settings';
    print "Onbekende opdracht: $command\nGebruik: perl ", script_file(), " [--resend | --settings]\n";
    return 2;
}

sub check_report {
    my $me = script_file();
    my @problems;
    my $line = sub {
        my ($what, $value, $problem) = @_;
        push @problems, $what if $problem;
        printf "  %-24s %s%s\n", "$what:", $value, $problem ? "\n  " . (q{ } x 25) . "FOUT: $problem" : q{};
    };
    print "Controle van $me\n\n";
    $line->('Perl', sprintf('versie %vd (%s)', $^V, $^X), $] < 5.010 ? 'nodig is versie 5.10 of nieuwer' : q{});
    my ($first) = split /\n/, read_file($0) || q{};
    $first = trim(defined $first ? $first : q{});
    my ($perl) = $first =~ m{\A\#!\s*(\S+)};
    $line->('Eerste regel', $first, !defined $perl ? 'de eerste regel moet met #! en het pad van Perl beginnen'
        : !-x $perl ? "$perl bestaat hier niet of is niet uitvoerbaar (vraag uw provider naar het pad van Perl)" : q{});
    my $taint_ok = system({ $^X } $^X, '-T', '-e', '1') == 0;
    $line->('Taint-modus', (${^TAINT} ? 'aan' : 'uit') . ($taint_ok ? ', werkt met deze Perl' : q{}),
        $taint_ok ? q{} : 'deze Perl kan niet in taint-modus werken');

    my @entries = grep { $_ ne q{} } map { trim(unescape_at($_)) } split /,/, $RECIPIENTS;
    my @bad = grep { !defined valid_address($_) } @entries;
    $line->('Ontvanger', @entries ? join(', ', @entries) : '(leeg)',
        !@entries ? 'er is geen ontvangstadres ingevuld'
        : @bad ? join('; ', map { "\"$_\" is geen geldig e-mailadres" } @bad) : q{});
    $line->('Variabele ontvanger', $recipient eq 'to' ? 'aan (het veld "to" kiest)' : 'uit');
    my $program = mail_program_path();
    my ($typed) = split q{ }, $MAIL_PROGRAM;
    $line->('Mailprogramma', defined $typed ? $MAIL_PROGRAM : '(leeg)',
        !defined $typed ? 'er is geen mailprogramma ingevuld'
        : !defined $program || !-e $program ? "$typed is niet gevonden (vraag uw provider naar het pad)"
        : !-x $program ? "$program is niet uitvoerbaar" : q{});
    $line->('Onderwerp', $SUBJECT);
    my $home = trim($HOME_PAGE);
    $line->('Homepage', $home eq q{} ? '(geen)' : $home);
    $line->('Antwoord aan bezoeker', $SEND_REPLY eq '1' ? "aan, onderwerp \"$REPLY_SUBJECT\"" : 'uit');
    my @required = required_names($REQUIRED);
    $line->('Verplichte velden', @required ? join(', ', @required) : '(geen)');
    $line->('Lokveld voor robots', $HONEYPOT);
    $line->('Verzendgrens', "$MAILS_PER_HOUR mails per uur");

    my $dir = eval { private_dir_checked() };
    $line->('Privémap', defined $dir ? $dir : $PRIVATE_DIR, defined $dir ? q{} : "niet bruikbaar: $@");
    my ($count, $bytes) = defined $dir ? spool_size("$dir/spool") : (0, 0);
    $line->('Wachtrij', "$count bericht(en), $bytes van $SPOOL_LIMIT bytes",
        $count ? "er wachten berichten: verstuur ze met perl $me --resend" : q{});

    print "\n", @problems ? 'Niet in orde: ' . join(', ', @problems) . ".\n" : "Alles in orde.\n";
    return @problems ? 1 : 0;
}

# The private folder, made when missing and tried for writing; dies with the reason.
sub private_dir_checked {
    local $SIG{__WARN__} = sub { };
    my $dir;
    {
        local *STDERR;
        open STDERR, '>', \my $reason or die "$!\n";
        $dir = private_dir();
        die "$reason" unless defined $dir;
    }
    locked_list("$dir/sent", sub { return ([@_], 1) });
    return $dir;
}

# Sends every message in the spool, oldest first, and removes each one that went.
sub resend {
    my $dir = eval { private_dir_checked() };
    if (!defined $dir) {
        print "De privémap is niet bruikbaar: $@";
        return 1;
    }
    my $spool = "$dir/spool";
    # Oldest first, each file looked at once.
    my @files = map { $_->[1] } sort { $b->[0] <=> $a->[0] || $a->[1] cmp $b->[1] }
        map { [-M "$spool/$_.eml", $_] } spooled_numbers($spool);
    my $unsent = 0;
    for my $number (@files) {
        my $file = "$spool/$number.eml";
        my $message = read_file($file);
        # The From of the message's own head, which this script wrote.
        my ($from) = defined $message ? substr($message, 0, index $message, "\n\n") =~ /^From: (\S+)$/m : ();
        my $sender = defined $from ? valid_address($from) : undef;
        my $failure = !defined $message ? "cannot read $file: $!"
            : !defined $sender ? 'no valid From in the message' : send_mail($message, $sender);
        $failure = "sent, but $file cannot be removed: $!" if !$failure && !unlink $file;
        print "$number: ", $failure ? "niet verstuurd ($failure)" : 'verstuurd', "\n";
        $unsent++ if $failure;
    }
    print @files ? (scalar(@files) - $unsent) . ' van ' . scalar(@files) . " bericht(en) verstuurd.\n"
        : "De wachtrij is leeg.\n";
    return $unsent ? 1 : 0;
}

sub print_settings {
    my @settings = (header => $PAGE_HEADER, footer => $PAGE_FOOTER, recipients => $RECIPIENTS,
        recipient => $recipient, subject => $SUBJECT, thanks => $THANKS, version => $VERSION_TEXT,
        mailprog => $MAIL_PROGRAM, homepage => $HOME_PAGE, reply => $SEND_REPLY,
        replysubject => $REPLY_SUBJECT, replymessage => $REPLY_MESSAGE, required => $REQUIRED,
        show_thanks => $SHOW_ON_THANKS, show_missing => $SHOW_ON_MISSING,
        mails_per_hour => $MAILS_PER_HOUR, private_dir => $PRIVATE_DIR, spool_limit => $SPOOL_LIMIT,
        read_timeout => $READ_TIMEOUT, honeypot => $HONEYPOT);
    my %escape = ("\\" => "\\\\", "\n" => '\n', "\r" => '\r', "\t" => '\t');
    binmode STDOUT;
    while (my ($name, $value) = splice @settings, 0, 2) {
        $value =~ s/([\\\n\r\t])/$escape{$1}/g;
        print "$name\t$value\n";
    }
    return 0;
}

1;
VANTREL_ON_DEMAND_CODE
}

__END__
