# Compiled on first use: the language a browser asks for, for a post that does not name one
# and the pages of other requests.

# The browser's first choice of Dutch and English by its Accept-Language, else the setting.
sub browser_language {
    my ($best, $best_q) = (q{}, 0);
    for (split /,/, $ENV{HTTP_ACCEPT_LANGUAGE}) {
        my ($tag, $q) = /\A\s*([A-Za-z]{2})(?:-[A-Za-z0-9-]*)?\s*(?:;\s*q=([^\s,;]*))?/ or next;
        next unless quality($q);
        $tag = lc $tag;
        $q = 1 unless defined $q;
        ($best, $best_q) = ($tag, $q) if ($tag eq 'nl' || $tag eq 'en') && $q > $best_q;
    }
    return $best || ($LANGUAGE eq 'en' ? 'en' : 'nl');
}
