# Compiled on first use: new files of the private folder, made as the script's own alone, and
# the folder's key when it has none.

# Opens a new file of the private folder with mode 0600 for reading and writing, never
# through a link, with writes synced as private_file has them; when another request made it
# first, that one is checked and opened.
sub new_private_file {
    my ($path, $synced) = @_;
    require Fcntl;
    my $flags = Fcntl::O_RDWR() | Fcntl::O_CREAT() | Fcntl::O_EXCL() | Fcntl::O_NOFOLLOW();
    $flags |= Fcntl::O_SYNC() if $synced;
    if (!sysopen my $fh, $path, $flags, 0600) {
        my $error = "$!";
        return private_file($path, $synced) if lstat $path;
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

# Where the key's randomness comes from.
my $RANDOM_SOURCE = '/dev/urandom';

# A new key for the private folder $dir, which has none: see private_key.
sub new_key {
    my ($dir) = @_;
    my $file = "$dir/key";
    open my $random, '<:raw', $RANDOM_SOURCE or die "no key can be made, for $RANDOM_SOURCE cannot be read: $!\n";
    my $got = read $random, my $bytes, 32;
    close $random;
    die "no key can be made, for $RANDOM_SOURCE gave too little\n" unless $got && length $bytes == 32;
    my $key = unpack 'H*', $bytes;
    my $temporary = "$dir/.key.$$.tmp";
    my $states = hmac_key_states_hex($key);
    write_new_file($temporary, defined $states ? "$key\n$states\n" : $key);
    my $linked = link $temporary, $file;
    my $error = "$!";
    unlink $temporary;
    die "$file: $error\n"    unless $linked || lstat $file;
    return private_key($dir) unless $linked;
    return $key;
}
