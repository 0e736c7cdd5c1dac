# Compiled at every start: reading the usual body, and the fields, names and addresses in it.

# The fields of a body of $length bytes, in the order sent, or (undef, a page) for a body
# that is cut short, too slow, too big in fields or not well-formed. Without a length (a
# chunked body) the body ends where the input does, within the cap.
sub body_fields {
    my ($length, $boundary) = @_;
    binmode STDIN;
    my $body = q{};
    my $want = defined $length ? $length : $MAX_BODY + 1;
    local $SIG{ALRM} = sub { die "timeout\n" };
    alarm $READ_TIMEOUT;
    my $in_time = eval {
        while (length($body) < $want) {
            last unless read STDIN, $body, $want - length($body), length $body;
        }
        1;
    };
    alarm 0;
    return (undef, timeout_page()) unless $in_time;
    if (!defined $length && length $body > $MAX_BODY) {
        $request{unread_body} = 1;
        return (undef, too_large_page());
    }
    return (undef, unreadable_page()) if defined $length && length($body) != $length;
    return defined $boundary ? parse_multipart($body, $boundary) : parse_urlencoded($body);
}

sub parse_urlencoded {
    my ($body) = @_;
    my @fields;
    # Every pair counts towards the limit, so that no body is worth more work than its size.
    while ($body =~ /([^&]+)/g) {
        return (undef, too_big_page()) if @fields == $MAX_FIELDS;
        my @pair = split /=/, $1, 2;
        # Even fully escaped, a name this long cannot come within the limit.
        return (undef, too_big_page()) if length $pair[0] > 3 * $MAX_NAME;
        for (@pair) {
            tr/+/ /;
            $_ = unescaped($_) if index($_, q{%}) >= 0;
        }
        push @fields, [field_name($pair[0]), clean_text(defined $pair[1] ? $pair[1] : q{})];
        return (undef, too_big_page()) if length $fields[-1][0] > $MAX_NAME;
    }
    return [grep { $_->[0] ne q{} } @fields];
}

# Decodes every %XX escape; a broken one such as %zz or a lone % stays as it was typed. The
# work is done on the whole text at once, in masks of the same length, so that a value of
# many short escapes costs about what its length does: a match and a piece of code run for
# each escape cost many times more. An escape never overlaps another, for % is no hex digit.
sub unescaped {
    my ($text) = @_;
    # Where an escape starts: a % whose next two bytes are hex digits, as \xFF in a mask.
    (my $starts = $text) =~ tr/%/\0/c;
    $starts              =~ tr/%/\xFF/;
    (my $digits = $text) =~ tr/0-9A-Fa-f/\0/c;
    $digits              =~ tr/0-9A-Fa-f/\xFF/;
    for (1, 2) {
        substr $digits, 0, 1, q{};
        $starts &= $digits;
    }
    undef $digits;
    return $text if index($starts, "\xFF") < 0;
    # The byte each escape stands for, at its %: the high half from the next byte, the low
    # half from the one after. NUL marks the bytes to drop below, so a NUL typed or escaped
    # comes out as \x01, a control character that cleaning drops as it drops NUL.
    $text =~ tr/\0/\x01/;
    (my $value = $text) =~
        tr/0-9A-Fa-f/\x00\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0\xD0\xE0\xF0\xA0\xB0\xC0\xD0\xE0\xF0/;
    (my $low = $text) =~ tr/0-9A-Fa-f/\x00-\x09\x0A-\x0F\x0A-\x0F/;
    substr $value, 0, 1, q{};
    substr $low,   0, 2, q{};
    $value |= $low;
    undef $low;
    $value =~ tr/\0/\x01/;
    $value &= $starts;
    # Each escape's three bytes give way to the one it stands for.
    my $taken = "$starts\0\0";
    $taken |= "\0$starts\0";
    $taken |= "\0\0$starts";
    $text &= ~$taken;
    undef $taken;
    $text |= $value;
    $text =~ tr/\0//d;
    return $text;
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
    $text = from_windows_1252($text) if $text =~ /[\x80-\xFF]/ && !is_utf8_text($text);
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
    return
           $bytes !~ /\xED[\xA0-\xBF]/
        && $bytes !~ /\xF4[\x90-\xBF]/
        && $bytes !~ tr/\xF5-\xFF//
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
