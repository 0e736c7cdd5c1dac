# Compiled on first use: encodings for subjects and long lines, and why a mail did not go.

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
    return ('base64',           base64($body)) if $escapes * 6 > length($body) || $lines * 80 > length $body;
    return ('quoted-printable', quoted_printable($body));
}

# Quoted-printable in lines of at most 76 characters, in time linear in the text.
sub quoted_printable {
    my ($text) = @_;
    # One pass over the whole text for each byte value to escape, with a fixed replacement,
    # costs far less than a piece of code run for each byte; = goes first, as the others
    # bring in more of it.
    (my $odd = $text) =~ tr/\t\n\x20-\x3C\x3E-\x7E//d;
    $text =~ s/=/=3D/g if index($odd, q{=}) >= 0;
    for my $code (grep { $_ != 0x3D } 0 .. 255) {
        next if $odd eq q{} || index($odd, chr $code) < 0;
        my ($byte, $escape) = (chr $code, sprintf '=%02X', $code);
        $text =~ s/\Q$byte\E/$escape/g;
    }
    # White space before a line end would be lost in transport.
    $text =~ s/ \n/=20\n/g;
    $text =~ s/\t\n/=09\n/g;
    $text =~ s/ \z/=20/;
    $text =~ s/\t\z/=09/;
    my $out = q{};
    for my $line (split /\n/, $text, -1) {
        my $at = 0;
        while (length($line) - $at > 76) {
            # Never cut an =XX in two: an = among the last two of 75 starts the next piece.
            my $take = substr($line, $at + 73, 1) eq q{=} ? 73 : substr($line, $at + 74, 1) eq q{=} ? 74 : 75;
            $out .= substr($line, $at, $take) . "=\n";
            $at += $take;
        }
        $out .= substr($line, $at) . "\n";
    }
    chop $out;
    return $out;
}

# Why the mail program did not take a message, from what send_mail saw.
sub mail_failure {
    my ($program, $closed, $write_error, $status, $errno) = @_;
    return "writing to $program failed: $write_error" if $closed;
    return "$program ended with status " .     ($status >> 8)  if $status && !($status & 127);
    return "$program was stopped by signal " . ($status & 127) if $status;
    return "$program: $errno";
}
