# Compiled on first use: the files of the private folder, made and read only as the script's
# own, the folder's key, and the log line.

# Opens a new file of the private folder with mode 0600 for reading and writing, never
# through a link; when another request made it first, that one is checked and opened.
sub new_private_file {
    my ($path) = @_;
    require Fcntl;
    my $flags = Fcntl::O_RDWR() | Fcntl::O_CREAT() | Fcntl::O_EXCL() | Fcntl::O_NOFOLLOW();
    if (!sysopen my $fh, $path, $flags, 0600) {
        my $error = "$!";
        return private_file($path) if lstat $path;
        die "$path: $error\n";
    }
    else {
        # Whatever the umask, the file is the script's user's alone.
        chmod 0600, $fh or die "$path: $!\n";
        return $fh;
    }
}

# Writes a new file of mode 0600, never through a link, in one go and flushed to disk; dies
# with the reason, and leaves no part of the file behind.
sub write_new_file {
    my ($path, $text) = @_;
    require Fcntl;
    require IO::Handle;
    my $flags = Fcntl::O_WRONLY() | Fcntl::O_CREAT() | Fcntl::O_EXCL() | Fcntl::O_NOFOLLOW();
    sysopen my $fh, $path, $flags, 0600 or die "$path: $!\n";
    # Whatever the umask, only the script's user may read it. A statement of its own: taint
    # mode refuses chmod in one that has touched the visitor's text.
    my $closed = chmod 0600, $fh;
    my $written = syswrite $fh, $text;
    my $whole = $closed && defined $written && $written == length $text && $fh->sync;
    my $error = "$!";

    if (!(close($fh) && $whole)) {
        $error = "$!" if $whole;
        unlink $path;
        die "$path: $error\n";
    }
    return;
}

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

# The whole of a file, or nothing.
sub read_file {
    my ($path) = @_;
    open my $fh, '<:raw', $path or return;
    my $text = do { local $/ = undef; <$fh> };
    close $fh or return;
    return defined $text ? $text : q{};
}

# Where the key's randomness comes from.
my $RANDOM_SOURCE = '/dev/urandom';

# A random key of this folder's own, made once, so that the hashes say nothing outside it:
# 64 hexadecimal digits from the system's source of randomness. Without that source there is
# no key, and so no token and no reply; a key file of any other form is never used. A new key
# goes into place by a link, which never replaces a key another request made first.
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
    die "$file is not a key this script made: remove it, and a new one is made\n" if defined $key;
    die "$why\n"                                                                  if lstat $file;
    open my $random, '<:raw', $RANDOM_SOURCE or die "no key can be made, for $RANDOM_SOURCE cannot be read: $!\n";
    my $got = read $random, my $bytes, 32;
    close $random;
    die "no key can be made, for $RANDOM_SOURCE gave too little\n" unless $got && length $bytes == 32;
    $key = unpack 'H*', $bytes;
    my $temporary = "$dir/.key.$$.tmp";
    write_new_file($temporary, $key);
    my $linked = link $temporary, $file;
    my $error = "$!";
    unlink $temporary;
    die "$file: $error\n"    unless $linked || lstat $file;
    return private_key($dir) unless $linked;
    return $key;
}

# One line for the web server's error log, which some servers write as it comes: the
# script's name and the time first.
sub warn_line {
    my ($text) = @_;
    $text =~ s/[\r\n]+/ /g;
    my @now = gmtime;
    printf {*STDERR} "%s %04d-%02d-%02d %02d:%02d:%02d UTC: %s\n", script_file(), $now[5] + 1900, $now[4] + 1,
        @now[3, 2, 1, 0], $text;
    return;
}

# The script's file name, without its folder.
sub script_file {
    (my $file = $0) =~ s{.*/}{};
    return $file;
}
