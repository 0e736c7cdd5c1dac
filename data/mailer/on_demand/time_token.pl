# Compiled on first use: the time token that comes back with the served form, which tells
# people from robots and lets one served form send one message. The form signs it
# (form_token), so that serving the form does not compile this part.

# Seconds a person needs at least to fill in the form.
my $HUMAN_SECONDS = 3;
# Seconds a served form stays good for sending: a tab left open for a day still sends.
my $TOKEN_SECONDS = 2 * 86_400;
# The used tokens of that time that the private folder keeps at most; past that, a post
# still sends but gets no reply, for the one-message rule cannot be kept.
my $MAX_TOKENS = 10_000;

# What the form's tokens say: (the token, '') for one this script signed that may send;
# ($token, 'young') for one sent sooner than a person can; (undef, 'old') for one served too
# long ago; (undef, 'forged') for any other. Without a key there is nothing to check against
# and the post counts as a person's: (). A token that may be used again is kept for the form
# again, so that the time it was first served stays.
sub checked_token {
    my ($dir, $tokens) = @_;
    return (undef, 'forged') if @{$tokens} != 1;
    my ($token, $served, $mark) = $tokens->[0] =~ /\A(([0-9]{1,12})-([0-9a-f]{32}))\z/ or return (undef, 'forged');
    my $key = eval { private_key($dir) };
    return unless defined $key;
    return (undef, 'forged') if substr(hmac_sha256_hex("$TIME_FIELD $served", $key), 0, 32) ne $mark;
    my $age = time - $served;
    return (undef, 'forged') if $age < 0;
    return (undef, 'old')    if $age > $TOKEN_SECONDS;
    $request{token} = $token;
    return ($token, $age < $HUMAN_SECONDS ? 'young' : q{});
}

# Notes that $token sent its message: 0 when it is noted now, 1 when it had sent one before,
# undef when it cannot be noted.
sub token_used {
    my ($dir, $token) = @_;
    my $used = eval {
        locked_text(
            "$dir/tokens",
            sub {
                my $now = time;
                my $list = substr $_[0], lines_gone_by($_[0], $now);
                return ($list, 1) if index($list, "$token\n") == 0 || index($list, "\n$token\n") >= 0;
                # Near the limit (a token takes 35 bytes at least), the tokens gone by that later
                # ones kept in the list are counted out too.
                if (length $list >= 35 * $MAX_TOKENS && ($list =~ tr/\n//) >= $MAX_TOKENS) {
                    $list = tokens_of_the_time($list, $now);
                    die "$MAX_TOKENS used tokens are kept already\n" if ($list =~ tr/\n//) >= $MAX_TOKENS;
                }
                $list .= "\n" if $list ne q{} && substr($list, -1) ne "\n";
                $list .= "$token\n";
                return ($list, 0);
            }
        );
    };
    if (!defined $used) {
        (my $why = $@) =~ s/\s+\z//;
        warn_line("the use of the form's time token cannot be noted ($why): no reply to this visitor");
        return;
    }
    # The form again gets a token of its own.
    delete $request{token} if $used;
    return $used;
}

# The offset past the lines at the start of the used tokens that are no token of the time
# (gone by, to come, or not a token at all). Tokens are noted in the order they are used,
# which is nearly the order they were served: taking off the start alone, each line is looked
# at about once, however long the list.
sub lines_gone_by {
    my ($list, $now) = @_;
    my $from = 0;
    while ($from < length $list) {
        my $end = index $list, "\n", $from;
        $end = length $list if $end < 0;
        return $from        if token_of_the_time(substr($list, $from, $end - $from), $now);
        $from = $end + 1;
    }
    return length $list;
}

# The lines of the list that are tokens of the time, the others gone.
sub tokens_of_the_time {
    my ($list, $now) = @_;
    return join q{}, map { "$_\n" } grep { token_of_the_time($_, $now) } split /\n/, $list;
}

# Whether a line of the list is a token that was served in the time a token is good for.
sub token_of_the_time {
    my ($line, $now) = @_;
    return $line =~ /\A([0-9]{1,12})-[0-9a-f]{32}\z/ && $1 > $now - $TOKEN_SECONDS && $1 <= $now;
}
