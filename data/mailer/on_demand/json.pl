# Compiled on first use: the answers in JSON for a form sent by JavaScript, and the way to the
# author's own thanks page, apart from the other answers, which such a post seldom needs.

# Whether the request's Accept rates JSON above HTML; rated alike, HTML is the answer.
sub prefers_json {
    my %q;
    for (split /,/, $ENV{HTTP_ACCEPT}) {
        my ($type, $q) = m{\A\s*([\w.+*-]+/[\w.+*-]+)\s*(?:;\s*q=([^\s,;]*))?} or next;
        next unless quality($q);
        $q{lc $type} = defined $q ? $q : 1;
    }
    my $json = $q{'application/json'} || 0;
    my $html = $q{'text/html'} || $q{'text/*'} || 0;
    return $json > $html ? 1 : 0;
}

# Whether a q= of Accept or Accept-Language is a quality value (0 to 1, three decimals at
# most), or absent; an entry with any other is passed over.
sub quality {
    my ($q) = @_;
    return !defined $q || $q =~ /\A(?:0(?:[.][0-9]{0,3})?|1(?:[.]0{0,3})?)\z/;
}

# An answer in JSON: the status and headers the page would have, the fields as given: ok and
# a reference to a scalar as true or false, a list as an array of strings, the rest as strings.
sub json_answer {
    my ($status, $headers, @fields) = @_;
    my @pairs;
    while (my ($name, $value) = splice @fields, 0, 2) {
        push @pairs,
            json_string($name) . q{:}
            . (
              $name eq 'ok'          ? ($value ? 'true' : 'false')
            : ref $value eq 'SCALAR' ? (${$value} ? 'true' : 'false')
            : ref $value             ? '[' . join(q{,}, map { json_string($_) } @{$value}) . ']'
            :                          json_string($value)
            );
    }
    return [
        join(q{},
            "Status: $status\r\n",
            map({ "$_\r\n" } @{$headers}, cross_origin_headers()),
            "Cache-Control: no-store\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"),
        '{' . join(q{,}, @pairs) . "}\n"
    ];
}

# Text as a JSON string; the text is UTF-8 already.
sub json_string {
    my ($text) = @_;
    $text =~ s/(["\\])/\\$1/g;
    $text =~ s/([\x00-\x1F\x7F])/sprintf '\\u%04x', ord $1/ge;
    return qq{"$text"};
}

# After a message was sent or kept: for a form sent by JavaScript the answer in JSON, with
# the fields of @json; else the author's own page, when one is set and of a kind the script
# accepts; else nothing, and the caller shows its page.
sub thanks_elsewhere {
    my ($status, $message, @json) = @_;
    my @files = $request{files_left_out} ? @{$request{files_left_out}} : ();
    return json_answer($status, [], ok => 1, message => $message, @json, (@files ? (files_not_sent => \@files) : ()))
        if $request{answer_json};
    # The author's page cannot say that a file was left out; the script's own page does.
    my $url = @files ? undef : thanks_url();
    return unless defined $url;
    return page('303 See Other',
        ["Location: $url"], '<p><a href="' . attribute($url) . '">' . html($message) . "</a></p>\n");
}

# $THANKS_URL when it is an http or https address or a path of this site, else nothing: no
# other scheme, no address of another site written as //host or /\host, no line break.
sub thanks_url {
    return unless $THANKS_URL =~ m{\A(?:https?://[^\s/?#\\]+|/(?![/\\]))[^\s\\]*\z}i;
    return $THANKS_URL;
}
