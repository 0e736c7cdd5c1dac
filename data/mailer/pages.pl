# Compiled at every start: the thanks page and what every page is made of.

sub thanks_page {
    my ($fields) = @_;
    return page(
        '200 OK', [],
        '<p>' . html($THANKS) . "</p>\n",
        ($SHOW_ON_THANKS eq '1' ? values_table($fields) : ()),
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
    return '<p><a href="' . attribute($url) . "\">Terug naar de homepage</a></p>\n";
}

# A response: its head as one piece (an answer to HEAD is that alone), then the page between
# the header and footer, kept in pieces so that a large page is never copied whole. No answer
# is kept in a cache: each one is about one visitor's message.
sub page {
    my ($status, $headers, @content) = @_;
    return [
        join(q{},
            "Status: $status\r\n",
            map({ "$_\r\n" } @{$headers}),
            "Cache-Control: no-store\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n"),
        $PAGE_HEADER,
        @content,
        $PAGE_FOOTER
    ];
}
