# Compiled at every start: the thanks page and what every page is made of.

# The one text of the script's own that the usual thanks page shows; the others are in the
# part compiled on first use.
my %HOME_LINK_TEXT = (nl => 'Terug naar de homepage', en => 'Back to the home page');

# After a message was sent: the author's own page when one is set, for a form sent by
# JavaScript the answer in JSON, else the thanks page.
sub thanks_page {
    my ($fields) = @_;
    if ($THANKS_URL ne q{} || $request{answer_json}) {
        my $answer = thanks_elsewhere('200 OK', $THANKS);
        return $answer if $answer;
    }
    return page(
        '200 OK', [],
        '<p>' . html($THANKS) . "</p>\n",
        ($request{files_left_out} ? files_note()          : ()),
        ($SHOW_ON_THANKS eq '1'   ? values_table($fields) : ()),
        home_link()
    );
}

# Text as the content of an element. One pass a character: fixed replacements run at the
# speed of a plain search.
sub html {
    my ($text) = @_;
    $text =~ s/&/&amp;/g;
    $text =~ s/</&lt;/g;
    $text =~ s/>/&gt;/g;
    return $text;
}

# Text as the value of an attribute in double quotes.
sub attribute {
    my ($value) = @_;
    my $text = html($value);
    $text =~ s/"/&quot;/g;
    return $text;
}

# Only http and https links: an address typed without a scheme gets http://.
sub home_link {
    my $url = trim($HOME_PAGE);
    return q{} if $url eq q{};
    $url = "http://$url" unless $url =~ m{\Ahttps?://}i;
    return '<p><a href="' . attribute($url) . "\">$HOME_LINK_TEXT{language()}</a></p>\n";
}

# A response: its head as one piece (an answer to HEAD is that alone), then the page between
# the header and footer, kept in pieces so that a large page is never copied whole. No answer
# is kept in a cache: each one is about one visitor's message.
sub page {
    my ($status, $headers, @content) = @_;
    return [
        join(q{},
            "Status: $status\r\n",
            map({ "$_\r\n" } @{$headers}, cross_origin_headers()),
            "Cache-Control: no-store\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n"),
        index($PAGE_HEADER, ' lang="' . language() . q{"}) < 0 ? header_in_language() : $PAGE_HEADER,
        @content,
        $PAGE_FOOTER
    ];
}

# The headers that let a page on a listed origin read the answer; none for any other.
sub cross_origin_headers {
    return if $ALLOWED_ORIGINS eq q{} || !defined $ENV{HTTP_ORIGIN};
    my $origin = $ENV{HTTP_ORIGIN};
    return unless grep { $_ eq $origin } split q{ }, $ALLOWED_ORIGINS;
    # The origin is one of the author's own, letter for letter: a line break cannot be in it.
    return ("Access-Control-Allow-Origin: $origin", 'Vary: Origin');
}
