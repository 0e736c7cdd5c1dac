# Compiled on first use: bodies other than the usual one: multipart/form-data, text that is
# not UTF-8, and the rest of a body that is not read.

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
# well-formed or has too many parts. Files are left out: uploads are not mailed, and the
# names of their fields are noted for the page.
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
        $name = $2                        unless defined $name;
        return (undef, unreadable_page()) unless defined $name;
        $name = field_name($name);
        return (undef, too_big_page()) if length $name > $MAX_NAME;
        # A file, under either spelling of its name, or a set of files; the page says so when
        # one was chosen.
        if ($disposition =~ /;\s*filename\*?\s*=/i || $head =~ m{^Content-Type:[ \t]*multipart/}mi) {
            push @{$request{files_left_out}}, $name if $content ne q{} && $name ne q{};
            next;
        }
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
    $text =~
        tr/\x80-\x9F/\x{20AC}\x{81}\x{201A}\x{192}\x{201E}\x{2026}\x{2020}\x{2021}\x{2C6}\x{2030}\x{160}\x{2039}\x{152}\x{8D}\x{17D}\x{8F}\x{90}\x{2018}\x{2019}\x{201C}\x{201D}\x{2022}\x{2013}\x{2014}\x{2DC}\x{2122}\x{161}\x{203A}\x{153}\x{9D}\x{17E}\x{178}/;
    utf8::encode($text);
    return $text;
}
