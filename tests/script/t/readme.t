# The help text holds the whole help in English and in Dutch, and its examples work with the
# script the program writes.
use strict;
use warnings;
use utf8;
use Test::More;
use Encode qw(decode);
use FindBin;
use JSON::PP ();
use MailerTest;

my $readme = decode('UTF-8', slurp(data_dir() . '/readme.txt'), Encode::FB_CROAK);
ok($readme !~ /\r/, 'plain line ends');

# Each English section with its Dutch twin, in the order both parts have them.
my @sections = (
    ['VANTREL - HELP',                    'VANTREL - HULP'],
    ['THE "ONTVANGER" ("RECIPIENT") TAB', 'TABBLAD "ONTVANGER"'],
    ['THE "EIGENSCHAPPEN" ("PROPERTIES") TAB', 'TABBLAD "EIGENSCHAPPEN"'],
    ['THE "HTML" TAB',                    'TABBLAD "HTML"'],
    ['THE "SCRIPT" TAB',                  'TABBLAD "SCRIPT"'],
    ['INSTALLING THE SCRIPT',             'HET SCRIPT INSTALLEREN'],
    ['THE FORM',                          'HET FORMULIER'],
    ['FORMS SENT BY JAVASCRIPT',          'FORMULIEREN VIA JAVASCRIPT'],
    ["THE VISITOR'S LANGUAGE",            'DE TAAL VAN DE BEZOEKER'],
    ['THE PRIVATE FOLDER',                'DE PRIVÉMAP'],
    ['SETTINGS KEPT BY HAND',             'INSTELLINGEN MET DE HAND'],
    ['WHEN IT DOES NOT WORK',             'ALS HET NIET WERKT'],
    ['WHAT THE SCRIPT DOES',              'WAT HET SCRIPT DOET'],
);
my ($english_top, $dutch_top) = @{ $sections[0] };

# like(), without printing the whole help text when it fails.
sub holds {
    my ($text, $pattern, $name) = @_;
    return ok($text =~ $pattern, $name);
}

# A heading is a line underlined by dashes or equals signs of its own length.
sub headings {
    my ($text) = @_;
    my @found;
    while ($text =~ /^([^\n]+)\n(-+|=+)$/mg) {
        push @found, $1 if length $1 == length $2;
    }
    return @found;
}

my ($first_line, $rest) = split /\n/, $readme, 2;
like($first_line, qr/\AEnglish: .*\Q$english_top\E.*Nederlands: .*\Q$dutch_top\E/,
     'the first line says in both languages where each begins');
my $dutch_at = index($rest, "\n$dutch_top\n=");
ok($dutch_at > 0, 'the Dutch part has its heading') or BAIL_OUT('no Dutch part');
my %part = (English => substr($rest, 0, $dutch_at), Dutch => substr($rest, $dutch_at + 1));
ok($part{English} =~ qr/\A\s*\Q$english_top\E\n=/, 'the English part begins right below the first line');

# The text of a part with its line breaks and indents as single blanks, as a reader takes it.
my %flat = map { my $t = $part{$_}; $t =~ s/\s+/ /g; ($_ => $t) } keys %part;

# Checked both ways: a section missing in either part, or one the table lacks, fails.
is_deeply([headings($part{English})], [map { $_->[0] } @sections], 'the English sections, in order');
is_deeply([headings($part{Dutch})],   [map { $_->[1] } @sections], 'the Dutch sections, in order');
for my $lang (sort keys %part) {
    my %own = map { ($_ => 1) } headings($part{$lang});
    my @refs = $flat{$lang} =~ /\b(?:see|zie|bij) ([A-Z\x{C9}'][A-Z\x{C9}' ]*[A-Z\x{C9}])\b/g;
    ok(@refs, "$lang: refers to its sections");
    my %seen;
    ok($own{$_}, "$lang: \"$_\" is one of its own sections") for grep { !$seen{$_}++ } @refs;
}

# Every caption of the main window, Dutch in both parts and English in the English one, as
# the program's design table holds them (a row without an English caption keeps its Dutch).
my $design = slurp("$FindBin::Bin/../../../ui/layout_tables.cpp");
my $unescape = sub { (my $s = shift) =~ s/\\(.)/$1/g; $s };
my $string = qr/"((?:[^"\\]|\\.)+)"/;
my ($controls) = $design =~ /kMainControls\[\] = \{(.*?)\n\};/s;
my ($tabs) = $design =~ /kMainTabs\[\] = \{(.*?)\};\n/;
my (@dutch_captions, @english_captions);
for my $row (grep { defined } ($controls // '') =~ /^\s*(\{Kind::.*)$/mg, ($tabs // '') =~ /(\{"[^}]*\})/g) {
    my ($dutch) = $row =~ /\A\{(?:Kind::.*?\}, )?$string/ or next;
    my ($english) = $row =~ /(?:\.english = |\A\{"[^"]*", )$string/;
    push @dutch_captions, $unescape->($dutch);
    push @english_captions, $unescape->($english // $dutch);
}
ok(@dutch_captions, 'the captions were found');
my %seen;
@english_captions = grep { !$seen{"en $_"}++ } @english_captions;
for my $caption (grep { !$seen{"nl $_"}++ } @dutch_captions) {
    holds($flat{$_}, qr/\Q$caption\E/, "$_: names \"$caption\"") for qw(English Dutch);
}
holds($flat{English}, qr/\Q$_\E/, "English: names \"$_\"") for @english_captions;

# Installing and the first thing to try when it fails, in both parts.
my %does_not_work = (English => 'WHEN IT DOES NOT WORK', Dutch => 'ALS HET NIET WERKT');
for my $lang (sort keys %part) {
    my $text = $part{$lang};
    holds($text, qr/chmod 755/,  "$lang: how to make the script executable");
    holds($text, qr/cgi-bin/,    "$lang: where the script goes");
    holds($text, qr/\Q$does_not_work{$lang}\E\n-+\n\n[^\n]+\n[^\n]+:\n\n    perl contact\.cgi\n/,
         "$lang: the first thing to try when the form does not work: the check from a shell");
    holds($text, qr/^    perl contact\.cgi --resend$/m, "$lang: how to send what was kept");
    holds($text, qr/^    sudo -u www-data perl contact\.cgi$/m, "$lang: the check as the web server's user");
    holds($text, qr/--lang=en/, "$lang: how to choose the check's language");
}

# No hand-written forms any more: the script serves its own, and its installation page, at
# the address the help text gives as an example, has the copy.
ok($readme !~ /<form\b/i, 'no example form');
my %copy_from = (English => qr/open the script's installation page, its address followed by \?install \(for example (\S+)\), and copy the form/,
                 Dutch => qr/open de installatiepagina van het script, het adres gevolgd door \?install \(bijvoorbeeld (\S+)\), en kopieer het formulier/);
for my $lang (sort keys %part) {
    my ($address) = $flat{$lang} =~ $copy_from{$lang};
    ok($address, "$lang: copy the form from the installation page") or next;
    my ($scheme, $host, $path) = $address =~ m{\A(https?)://([^/]+)(/\S*)\?install\z};
    ok($path, "$lang: $address is a script's address with ?install") or next;
    my $res = run_cgi(generate(), method => 'GET', type => undef,
                      env => { HTTP_HOST => $host, SCRIPT_NAME => $path, QUERY_STRING => 'install', HTTPS => $scheme eq 'https' ? 'on' : 'off' });
    my ($action) = page_of($res) =~ m{<pre><code>&lt;form [^\n]*\baction="([^"]+)"};
    is($action, "$scheme://$host$path", "$lang: there, the form to copy posts to the script's full address");
}

# The script's own settings kept by hand, each line as it stands there (name and default),
# in both parts; and no other setting in either.
my $saved = slurp(generate(private => undef));
# They stand together below the section's heading and its opening comment, up to a blank line.
my ($hand) = $saved =~ /^# --- Settings kept by hand -+\n(?:#[^\n]*\n)*\n((?:[^\n]+\n)+)/m;
my @hand_lines = $hand =~ /^(my \$[A-Z_]+ = [^\n]*;)$/mg;
ok(@hand_lines, 'the script has settings kept by hand');
my %hand_names = map { /\$([A-Z_]+)/; ($1 => 1) } @hand_lines;
for my $lang (sort keys %part) {
    ok($part{$lang} =~ qr/^\Q$_\E$/m, "$lang: explains $_") for @hand_lines;
    ok($hand_names{$_}, "$lang: \$$_ is a setting of the script") for $part{$lang} =~ /^my \$([A-Z_]+) = /mg;
}

# The fix for Debian's Apache: the folder made as the help shows, then set in the script by
# its own line, which the script reads as written.
for my $lang (sort keys %part) {
    my ($made) = $part{$lang} =~ m{^    sudo install -d -o www-data -m 0700 (/\S+)$}m;
    my ($line, $value) = $part{$lang} =~ m{^    (my \$PRIVATE_DIR = ('[^']+');)$}m;
    ok($made, "$lang: how to make the private folder for Debian's Apache") or next;
    ok($line, "$lang: the line that sets it") or next;
    is($value, "'$made'", "$lang: the line sets the folder just made");
    my $script = generate(PRIVATE_DIR => $value);
    holds(slurp($script), qr/^\Q$line\E$/m, "$lang: the line stands in the script as in the help");
    my ($settings, $exit) = run_shell($script, '--settings');
    is($exit, 0, "$lang: the script runs with it");
    like($settings, qr{^private_dir\t\Q$made\E$}m, "$lang: and reads the folder from it");
}

my %recipient_example;
# The example addresses are ones the script accepts: each of several recipients, chosen by the
# visitor, gets the mail; a backslash before the @ changes nothing.
for my $lang (sort keys %part) {
    my ($list) = $flat{$lang} =~ /([\w.+-]+@[\w-]+(?:\.[\w-]+)+(?:,[\w.+-]+@[\w-]+(?:\.[\w-]+)+)+)/;
    my ($escaped) = $flat{$lang} =~ /\(([\w.+-]+\\@[\w-]+(?:\.[\w-]+)+)\)/;
    ok($list && $escaped, "$lang: examples of recipients") or next;
    $recipient_example{$lang} = $escaped;
    (my $plain = $escaped) =~ s/\\@/@/;
    for my $case ([$escaped, 0, $plain], map { [$list, 1, $_] } split /,/, $list) {
        my ($recipient, $variable, $to) = @$case;
        my $script = generate(recipient => $recipient, variable => $variable);
        clear_mails();
        my $res = post_form($script, name => 'Jan', email => 'jan@voorbeeld.nl', bericht => 'Hallo',
                            leeg_laten => '', ($variable ? (to => $to) : ()));
        is($res->{status}, 200, "$lang: recipient $recipient" . ($variable ? ", to $to" : '') . ': sent');
        my @m = mails();
        is(scalar @m, 1, "$lang: one mail");
        is(@m && parse_mail($m[0]{raw})->{headers}{to}[0], $to, "$lang: to $to");
    }
}

# The example for a form sent by JavaScript: the same in both parts, posting to the address
# the help tells to open, and answered in JSON as the help shows.
my %fetch;
for my $lang (sort keys %part) {
    ($fetch{$lang}) = $part{$lang} =~ /^(    const form = .*?^    \}\);)$/ms;
    ok($fetch{$lang}, "$lang: the JavaScript example");
}
is($fetch{Dutch}, $fetch{English}, 'the JavaScript example is the same in both parts');
my ($url, $method, $accept) = ($fetch{English} || '')
    =~ /fetch\('([^']+)', \{\s*method: '(\w+)',\s*headers: \{Accept: '([^']+)'\},\s*body: new FormData\(form\)/;
ok($url, 'the example posts the form with fetch') or BAIL_OUT('no fetch example');
for my $lang (sort keys %part) {
    my ($address) = $flat{$lang} =~ m{(https://www\.\S+\Q$url\E)\b};
    ok($address, "$lang: opening $url is the example for opening the script's address");
}
my $script = generate(recipient => $recipient_example{English} || 'info@yoursite.example');
my @fields = ([name => 'Jan'], [email => 'jan@voorbeeld.nl'], [bericht => 'Hallo'], [leeg_laten => '']);
# Kept last: a message in the spool goes on after the next request whose mail went.
my @answers = (
    [sent    => \@fields, undef, 1],
    [missing => [grep { $_->[0] ne 'bericht' } @fields], undef, 0],
    [kept    => \@fields, 75,    1],
);
for (@answers) {
    my ($case, $parts, $failure, $ok) = @$_;
    forget_budget($script);
    clear_mails();
    fail_mail_with($failure);
    my $res = run_cgi($script, method => $method, type => 'multipart/form-data; boundary=XyZ',
                      body => multipart('XyZ', @$parts),
                      env => { SCRIPT_NAME => $url, HTTP_ACCEPT => $accept });
    fail_mail_with(undef);
    like($res->{headers}{'content-type'} || '', qr{\Aapplication/json\b}, "$case: answered in JSON");
    my $json = eval { JSON::PP->new->decode(page_of($res)) };
    ok($json, "$case: the answer is JSON") or next;
    is($json->{ok} ? 1 : 0, $ok, "$case: ok is " . ($ok ? 'true' : 'false'));
    like($json->{message}, qr/\S/, "$case: with a message");
    if ($case eq 'kept') {
        my %kept = spooled($script);
        like($json->{reference}, qr/\A[A-Z0-9]{4}-[A-Z0-9]{4}\z/, 'kept: its reference');
        is_deeply([keys %kept], [$json->{reference}], 'kept: the message waits in the spool under it');
    }
    else {
        ok(!exists $json->{reference}, "$case: no reference");
    }
    is_deeply($json->{missing}, ['bericht'], 'missing: names the field') if $case eq 'missing';
    # A kept message was tried once; a refused one never.
    is(scalar(mails()), $case eq 'missing' ? 0 : 1, "$case: handed to the mail program as expected");
}

done_testing;
