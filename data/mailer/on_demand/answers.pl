# Compiled on first use: the answers but the usual thanks page: pages with one message, and
# the answers to a preflight of another site.

# An answer with one message: a page, or JSON when the request asks for it. A header
# "title:..." names the page's heading instead of the usual one for its status; JSON gets
# %json besides ok and message.
sub message_page {
    my ($status, $message, @headers) = @_;
    my $title = text($status =~ /\A5/ ? 'error_title' : 'refused_title');
    $title = substr shift(@headers), 6 if @headers && $headers[0] =~ /\Atitle:/;
    my %json = @headers && ref $headers[-1] eq 'HASH' ? %{pop @headers} : ();
    return json_answer($status, \@headers, ok => $status =~ /\A2/ ? 1 : 0, message => $message, %json)
        if $request{answer_json};
    return page($status, \@headers, '<h1>' . html($title) . "</h1>\n<p class=\"fout\">" . html($message) . "</p>\n");
}

# The header of the pages with <html lang> in the visitor's language.
sub header_in_language {
    my $language = language();
    (my $header = $PAGE_HEADER) =~ s/(<html\b[^>]*?\blang=")[^"]*(")/$1$language$2/i;
    return $header;
}

# A preflight from a page of another site: allowed for the listed origins only.
sub preflight_page {
    my @allowed = cross_origin_headers();
    return [
        join(
            q{},
            "Status: 204 No Content\r\n",
            map({ "$_\r\n" } @allowed
                ? (
                    @allowed,
                    'Access-Control-Allow-Methods: POST',
                    'Access-Control-Allow-Headers: Accept, Content-Type',
                    'Access-Control-Max-Age: 600'
                    )
                : (),
                'Allow: GET, HEAD, POST, OPTIONS'),
            "Cache-Control: no-store\r\n\r\n"
        )
    ];
}

sub unreadable_page {
    return message_page('400 Bad Request', text('unreadable'));
}

sub empty_page {
    return message_page('400 Bad Request', text('empty'));
}

sub too_big_page {
    return message_page('413 Content Too Large', text('too_many_fields', grouped($MAX_FIELDS), $MAX_NAME));
}

sub too_large_page {
    return message_page('413 Content Too Large', text('too_large', grouped($MAX_BODY)));
}

sub timeout_page {
    return message_page('408 Request Timeout', text('timeout'));
}

# A robot gets the usual answer and nothing is sent.
sub honeypot_page {
    my ($fields) = @_;
    warn_line("the field $HONEYPOT was filled in, as only robots do: nothing was sent");
    return thanks_page($fields);
}

sub forged_token_page {
    my ($fields) = @_;
    warn_line("the form came back with a $TIME_FIELD this script did not sign: nothing was sent");
    return thanks_page($fields);
}

sub no_recipient_page {
    warn_line('no valid recipient address is set in the script');
    return message_page('500 Internal Server Error', text('no_recipient'));
}

sub recipient_refused_page {
    return message_page('400 Bad Request', text('recipient_refused'));
}

sub failure_page {
    my ($why) = @_;
    $why = 'unknown failure' unless $why;
    $why =~ s/\s+\z//;
    warn_line($why);
    return message_page('500 Internal Server Error', text('failure'));
}

# That the files of the post were not sent, naming their fields.
sub files_note {
    return '<p class="fout">' . html(text('files_left_out', join ', ', @{$request{files_left_out}})) . "</p>\n";
}

# The fields as the page's pieces.
sub values_table {
    my ($fields) = @_;
    return unless @{$fields};
    return ('<p>' . html(text('values_intro')) . qq{</p>\n<table class="velden">\n},
        map({ ('<tr><th>', html($_->[0]), '</th><td>', html($_->[1]), "</td></tr>\n") } @{$fields}), "</table>\n");
}
