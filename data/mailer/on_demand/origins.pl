# Compiled on first use: the script's own address as the browser reached it, and the sites
# whose pages may send the form: the script's own and those in $ALLOWED_ORIGINS.

# The scheme the web server says the script was reached by.
sub own_scheme {
    return defined $ENV{HTTPS} && $ENV{HTTPS} =~ /\A(?:on|1)\z/i ? 'https' : 'http';
}

# The host and port the script was reached at: the Host header when it is a plain host name
# or address, else the server's own name and port; nothing when neither is. What the browser
# sent never reaches a page unchecked.
sub own_authority {
    my $default = own_scheme() eq 'https' ? 443 : 80;
    my @candidates = ($ENV{HTTP_HOST});
    if (defined $ENV{SERVER_NAME}) {
        my $name = $ENV{SERVER_NAME};
        # Some servers name an IPv6 address without its brackets.
        $name = "[$name]" if $name =~ /\A[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*\z/;
        my $port = $ENV{SERVER_PORT};
        push @candidates, $name . (defined $port && $port ne q{} ? ":$port" : q{});
    }
    for (grep { defined } @candidates) {
        my $authority = plain_authority($_, $default);
        return $authority if defined $authority;
    }
    return;
}

# host[:port] when the text is a host name, an IPv4 or a bracketed IPv6 address with an
# optional port from 1 to 65535: in lower case, without the scheme's default port $default.
# Nothing for anything else.
sub plain_authority {
    my ($text, $default) = @_;
    my ($host, $port) = $text =~ m{\A((?:$LABEL[.])*$LABEL[.]?|\[[0-9A-Fa-f:.]{2,45}\])(?::([0-9]{1,5}))?\z}
        or return;
    return if length $host > 255 || defined $port && ($port < 1 || $port > 65_535);
    return lc($host) . (defined $port && $port != $default ? q{:} . ($port + 0) : q{});
}

# The script's full address, so that a copy of the form in a page elsewhere posts here; its
# path alone when the host cannot be told.
sub script_address {
    my $path = defined $ENV{SCRIPT_NAME} ? $ENV{SCRIPT_NAME} : q{};
    $path =~ s{([^A-Za-z0-9\-._~/!\$&'()*+,;=:\@])}{sprintf '%%%02X', ord $1}ge;
    my $authority = own_authority();
    return defined $authority ? own_scheme() . "://$authority$path" : $path;
}

# For a post that a page of another site sent, the refusal that names the fix, unless that
# site is listed; nothing for a post the script takes. The page that sent it may read the
# refusal, so that it can tell its visitor.
sub foreign_origin_page {
    my $origin = $ENV{HTTP_ORIGIN};
    return if grep { $_ eq $origin } split q{ }, $ALLOWED_ORIGINS;
    # A page whose privacy settings hide where it is sends a plain post with "null"; its
    # visitor sees the answer all the same.
    return if $origin eq 'null' && defined $ENV{HTTP_SEC_FETCH_MODE} && $ENV{HTTP_SEC_FETCH_MODE} eq 'navigate';
    my ($scheme, $authority) = $origin =~ m{\A(https?)://([^/]*)\z};
    my $theirs = defined $authority ? plain_authority($authority, $scheme eq 'https' ? 443 : 80) : undef;
    return message_page('403 Forbidden', text('origin_unknown')) unless defined $theirs;
    # A site behind a proxy for https is reached by http: the same host is the same site.
    my $own = own_authority();
    return if defined $own && $own eq $theirs;
    return message_page(
        '403 Forbidden',
        text('origin_refused', $origin, $origin),
        "Access-Control-Allow-Origin: $origin",
        'Vary: Origin'
    );
}
