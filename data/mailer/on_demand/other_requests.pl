# Compiled on first use: every request but the usual post, sorted out, and the recipient the
# form chose.

# Any request but the usual one: its fields, or (undef, a page that answers it).
sub request_fields {
    my ($method, $type, $length) = @_;
    # A request answered without reading its body takes the rest of it afterwards; one that
    # brings none (a GET, as a rule) has nothing to take. A chunked body has no length.
    $request{unread_body} =
        $method eq 'POST' || ($length ne q{} && $length ne '0') || defined $ENV{HTTP_TRANSFER_ENCODING} ? 1 : 0;
    if ($method eq 'GET' || $method eq 'HEAD') {
        # The script's own words in the query; the rest (a shared link's fbclid=, utm_source=)
        # changes nothing.
        my %word = map { ($_ => 1) } split /[&;]/, defined $ENV{QUERY_STRING} ? $ENV{QUERY_STRING} : q{};
        return (undef, $word{install} ? installation_page() : form_page());
    }
    return (undef, preflight_page()) if $method eq 'OPTIONS';
    if ($method ne 'POST') {
        return (undef, message_page('405 Method Not Allowed', text('method'), 'Allow: GET, HEAD, POST, OPTIONS'));
    }

    my $boundary;
    if ($type =~ m{\A\s*multipart/form-data\s*(?:;|\z)}i) {
        return (undef, unreadable_page())
            unless $type =~ m{; \s* boundary= (?: "([^"\r\n]{1,70})" | ([^\s;",]{1,70}) )}xi;
        $boundary = defined $1 ? $1 : $2;
    }
    elsif ($type !~ m{\A\s*application/x-www-form-urlencoded\s*(?:;|\z)}i) {
        return (undef, message_page('415 Unsupported Media Type', text('media_type')));
    }

    # Without a length the body is read to its end, within the cap; a large body with one is
    # refused before any of it is read.
    $length = trim($length);
    if ($length ne q{}) {
        return (undef, unreadable_page()) unless $length =~ /\A[0-9]+\z/;
        $length =~ s/\A0+(?=.)//;
        return (undef, too_large_page()) if length($length) > 9 || $length > $MAX_BODY;
    }
    else {
        $length = undef;
    }
    $request{unread_body} = 0;
    return body_fields($length, $boundary);
}

# The one typed address that the field "to" names, or nothing; without the field, the first
# of the site's addresses, as a form without a choice means.
sub chosen_recipient {
    my ($fields, $site) = @_;
    my @chosen = distinct(map { lc unescape_at(trim($_->[1])) } grep { $_->[0] eq 'to' } @{$fields});
    return $site->[0] unless @chosen;
    my @match = @chosen == 1 ? grep { lc($_) eq $chosen[0] } @{$site} : ();
    return @match ? ($match[0]) : ();
}
