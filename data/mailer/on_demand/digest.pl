# Compiled on first use: HMAC-SHA-256 for the marks of the reply rule and the served form's
# time token. SHA-256 is written out here: a few blocks of it cost less than loading
# Digest::SHA, which takes longer than a whole usual request. A Perl without 64-bit
# integers, where the sums below would lose their bits, uses the module. The constants are
# in capitals, which keeps them apart from the placeholders the program's Save looks for.

# Each key's inner and outer state after its padded block, kept for its next mark: the reply
# marks three things with the key the time token was checked with, and hashes it once. The
# key file keeps them too, which halves the hashing of a request that makes one mark.
my %HMAC_KEY_STATE;

my @SHA256_ROUND = (
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
);

# The hash's state before any block.
my @SHA256_START = (0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19);

# The HMAC-SHA-256 of $data under $key, in hexadecimal, as Digest::SHA's function of that name.
sub hmac_sha256_hex {
    my ($data, $key) = @_;
    if (~0 == 0xFFFFFFFF) {
        require Digest::SHA;
        return Digest::SHA::hmac_sha256_hex($data, $key);
    }
    my $states = hmac_key_states($key);
    return unpack 'H*', sha256(sha256($data, $states->[0]), $states->[1]);
}

# The inner and outer state of $key, as two lists of eight words.
sub hmac_key_states {
    my ($key) = @_;
    return $HMAC_KEY_STATE{$key} ||= do {
        my $block = length $key > 64 ? sha256($key) : $key;
        $block .= "\0" x (64 - length $block);
        [map { my @state = @SHA256_START; sha256_blocks(\@state, $block ^ ($_ x 64)); \@state } "\x36", "\x5c"];
    };
}

# The states of $key as the key file keeps them: 128 hexadecimal digits, the inner state first;
# nothing where the module does the hashing.
sub hmac_key_states_hex {
    my ($key) = @_;
    return if ~0 == 0xFFFFFFFF;
    return unpack 'H*', pack 'N16', map { @{$_} } @{hmac_key_states($key)};
}

# Takes the states of $key from the key file, in the form hmac_key_states_hex gives them.
sub keep_hmac_key_states {
    my ($key, $hex) = @_;
    my @words = unpack 'N16', pack 'H*', $hex;
    $HMAC_KEY_STATE{$key} = [[@words[0 .. 7]], [@words[8 .. 15]]];
    return;
}

# The SHA-256 digest of $message, as 32 bytes; with $state, of a message whose first 64 bytes
# brought the hash to that state and $message is the rest.
sub sha256 {
    my ($message, $state) = @_;
    my @hash = $state ? @{$state} : @SHA256_START;
    my $bits = 8 * (length($message) + ($state ? 64 : 0));
    $message .= "\x80" . ("\0" x ((55 - length $message) % 64)) . pack 'NN', $bits >> 32, $bits & 0xFFFFFFFF;
    sha256_blocks(\@hash, $message);
    return pack 'N8', @hash;
}

# Runs the 64-byte blocks of $blocks through the hash's state @{$hash}. Perl's integers
# have 64 bits: a word next to a copy of itself turns each rotation into one shift, and
# sums keep their low 32 bits right without a mask, so only the words kept are masked.
sub sha256_blocks {
    my ($hash, $blocks) = @_;
    for my $block (unpack '(a64)*', $blocks) {
        my @w = unpack 'N16', $block;
        for my $t (16 .. 63) {
            my ($x,  $y) = @w[$t - 15, $t - 2];
            my ($xx, $yy) = ($x << 32 | $x, $y << 32 | $y);
            $w[$t] =
                ($w[$t - 16] +
                    $w[$t - 7] +
                    (($xx >> 7) ^ ($xx >> 18) ^ ($x >> 3)) +
                    (($yy >> 17) ^ ($yy >> 19) ^ ($y >> 10))) & 0xFFFFFFFF;
        }
        my ($aa, $bb, $cc, $dd, $ee, $ff, $gg, $hh) = @{$hash};
        for my $t (0 .. 63) {
            my ($a2, $e2) = ($aa << 32 | $aa, $ee << 32 | $ee);
            my $t1 =
                $hh +
                (($e2 >> 6) ^ ($e2 >> 11) ^ ($e2 >> 25)) +
                ($gg ^ ($ee & ($ff ^ $gg))) +
                $SHA256_ROUND[$t] +
                $w[$t];
            my $t2 = (($a2 >> 2) ^ ($a2 >> 13) ^ ($a2 >> 22)) + (($aa & $bb) | ($cc & ($aa | $bb)));
            ($hh, $gg, $ff, $ee, $dd, $cc, $bb, $aa) =
                ($gg, $ff, $ee, ($dd + $t1) & 0xFFFFFFFF, $cc, $bb, $aa, ($t1 + $t2) & 0xFFFFFFFF);
        }
        $hash->[$_] = ($hash->[$_] + ($aa, $bb, $cc, $dd, $ee, $ff, $gg, $hh)[$_]) & 0xFFFFFFFF for 0 .. 7;
    }
    return;
}
