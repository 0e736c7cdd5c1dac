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
        locked_list(
            "$dir/tokens",
            sub {
                my $now = time;
                my @recent = grep { /\A([0-9]+)-[0-9a-f]{32}\z/ && $1 > $now - $TOKEN_SECONDS && $1 <= $now } @_;
                return (\@recent, 1) if grep { $_ eq $token } @recent;
                die "$MAX_TOKENS used tokens are kept already\n" if @recent >= $MAX_TOKENS;
                return ([@recent, $token], 0);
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
