# Compiled on first use: the files of the private folder read only as the script's own, and
# the folder's key. Making files and the key is a part of its own, which a request with a key
# and its lists in place never needs.

# The whole of a file of the private folder, or (undef, why not): only a regular file of the
# script's user with mode 0600 and one name, read as it was looked at.
sub read_private_file {
    my ($path) = @_;
    my @seen = lstat $path or return (undef, "$path: $!");
    return (undef, "$path has more than one name (a hard link)") if -f _ && $seen[3] > 1;
    return (undef, "$path is not a regular file of the script's own") unless own_file(@seen);
    open my $fh, '<:raw', $path or return (undef, "$path: $!");
    my @opened = stat $fh;
    return (undef, "$path was replaced while it was opened")
        if $opened[0] != $seen[0] || $opened[1] != $seen[1] || $opened[3] != 1;
    my $text = do { local $/ = undef; <$fh> };
    close $fh or return (undef, "$path: $!");
    return defined $text ? $text : q{};
}

# A random key of this folder's own, made once, so that the hashes say nothing outside it:
# 64 hexadecimal digits from the system's source of randomness, and on a line of their own
# the key's hash states (a key file made by an earlier version has the key alone). Without
# that source there is no key, and so no token and no reply; a key file of any other form is
# never used. A new key goes into place by a link, which never replaces a key another request
# made first.
sub private_key {
    my ($dir) = @_;
    my $file = "$dir/key";
    my ($key, $why);
    # For a moment while another request puts its key in place, the key has two names.
    for my $try (1 .. 50) {
        ($key, $why) = read_private_file($file);
        last if defined $key || $why !~ /a hard link/;
        require Time::HiRes;
        Time::HiRes::sleep(0.01);
    }
    return $key if defined $key && $key =~ /\A[0-9a-f]{64}\z/;
    if (defined $key && $key =~ /\A([0-9a-f]{64})\n([0-9a-f]{128})\n\z/) {
        keep_hmac_key_states($1, $2);
        return $1;
    }
    die "$file is not a key this script made: remove it, and a new one is made\n" if defined $key;
    die "$why\n"                                                                  if lstat $file;
    return new_key($dir);
}
