# Compiled at every start: the private folder and the sending budget kept in it. The script
# trusts only what it made itself there: a real folder of its own user, not open to others,
# and regular files of that user with mode 0600, never reached through a symbolic link.
# Whatever fails these checks is left alone, and the limits kept there count as broken.

# The folder the script keeps its budget and spool in, made when missing; nothing, with one
# line on STDERR, when it cannot be used.
sub private_dir {
    my ($dir, $why) = private_dir_state();
    return $dir unless $why;
    warn_line("the private folder cannot be used ($why): replies to visitors are off, "
            . 'the sending budget is not kept and no mail can be kept for later');
    return;
}

# The private folder, made when missing, and why it cannot be used ('' when it can).
sub private_dir_state {
    my $dir = private_dir_path();
    return ($dir, 'there is no home folder') if $dir eq q{};
    return ($dir, own_folder($dir) || own_contents($dir));
}

# Where the private folder is, as set or by default for the user the script runs as (or for
# the user $uid); '' when there is no home folder.
sub private_dir_path {
    my ($uid) = @_;
    return $PRIVATE_DIR if $PRIVATE_DIR ne q{};
    # Both parts come from outside the script, so taint mode wants them checked.
    my ($home) = ((getpwuid(defined $uid ? $uid : $>))[7] || q{}) =~ m{\A(/[^\0]*)\z};
    (my $name = $0) =~ s{\A.*[/\\]|[.]cgi\z}{}g;
    $name =~ tr/A-Za-z0-9._-/_/c;
    # Spelt out: \w in a class costs more to compile than the rest of this sub.
    ($name) = $name =~ /\A([A-Za-z0-9_.-]*)\z/;
    return defined $home ? "$home/.vantrel-$name" : q{};
}

# The files the script keeps in its private folder.
my @PRIVATE_FILES = qw(sent replies key spool.lock resend.lock);

# Makes $dir when missing and checks that it is a folder the script may trust; returns why
# not, or ''. Its own folder open to others is closed to them.
sub own_folder {
    my ($dir) = @_;
    if (!lstat($dir) && !mkdir($dir, 0700)) {
        my $error = "$!";
        # Another request may make it at the same moment; then it is checked as any other.
        return "$dir: $error" unless lstat $dir;
    }
    my @seen = lstat $dir or return "$dir: $!";
    return "$dir is a symbolic link"      if -l _;
    return "$dir is not a folder"         if !-d _;
    return "$dir belongs to another user" if $seen[4] != $>;
    chmod 0700, $dir or return "$dir: $!" if $seen[2] & 077;
    return "$dir cannot be written in by the script" if !-w _ || !-x _;
    return q{};
}

# Why what lies in the private folder under the names the script uses is not its own, or ''.
sub own_contents {
    my ($dir) = @_;
    for my $name (@PRIVATE_FILES) {
        my @seen = lstat "$dir/$name" or next;
        return "$dir/$name is not a regular file of the script's own" unless own_file(@seen);
    }
    return lstat("$dir/spool") ? own_folder("$dir/spool") : q{};
}

# Opens a file of the private folder for reading and writing, made with mode 0600 when it is
# missing. Dies with the reason unless it is a regular file of the script's user with that
# mode, opened as it was looked at.
sub private_file {
    my ($path) = @_;
    my @seen = lstat $path;
    return new_private_file($path)                          unless @seen;
    die "$path is not a regular file of the script's own\n" unless own_file(@seen);
    open my $fh, '+<', $path or die "$path: $!\n";
    my @opened = stat $fh;
    die "$path was replaced while it was opened\n" if $opened[0] != $seen[0] || $opened[1] != $seen[1];
    return $fh;
}

# Whether what lstat just saw (its list, and the _ it leaves) is a file the script made: a
# regular file of its user with mode 0600.
sub own_file {
    my (@seen) = @_;
    return @seen && -f _ && $seen[4] == $> && ($seen[2] & 07777) == 0600;
}

# Takes up to $want mails from this hour's budget: (how many it may send, whether the budget
# was kept). Without a usable folder or state file the form mail still goes, for it reaches
# only the site's own addresses, but the budget counts as not kept.
sub budget {
    my ($dir, $want) = @_;
    return ($want, 0) unless defined $dir;
    my $granted = eval {
        locked_list(
            "$dir/sent",
            sub {
                # The time once the lock is held: another request may have written a later one
                # while this one waited. A time to come was not written by this script.
                my $now = time;
                my @recent = grep { /\A[0-9]+\z/ && $_ > $now - 3600 && $_ <= $now } @_;
                my $room = $MAILS_PER_HOUR - @recent;
                my $take = $room < $want ? ($room > 0 ? $room : 0) : $want;
                return ([@recent, ($now) x $take], $take);
            }
        );
    };
    return ($granted, 1) if defined $granted;
    warn_line("the sending budget in $dir cannot be kept ($@): replies to visitors are off");
    return ($want, 0);
}

# Hands the lines of $file to $edit under an exclusive lock and writes back the list it
# returns first; returns what it returns second. Dies when the file cannot be used. The new
# list is written over the old before the rest is cut off, so that a full disk never leaves
# the file emptied.
sub locked_list {
    my ($file, $edit) = @_;
    my $fh = private_file($file);
    flock $fh, 2 or die "$file: $!\n";    # 2: an exclusive lock
    my $lines = q{};
    while (1) {
        my $got = sysread $fh, $lines, 65_536, length $lines;
        die "$file: $!\n" unless defined $got;
        last              unless $got;
    }
    my ($keep, $result) = $edit->(split /\n/, $lines);
    my $text = join q{}, map { "$_\n" } @{$keep};
    sysseek $fh, 0, 0 or die "$file: $!\n";
    my $written = syswrite $fh, $text;
    die "$file: $!\n" unless defined $written && $written == length $text;
    # The length of what was read is the script's own count, whatever taint mode thinks.
    my ($size) = length($text) =~ /\A([0-9]+)\z/;
    truncate $fh, $size or die "$file: $!\n";
    close $fh or die "$file: $!\n";
    return $result;
}

# Whether mail waits in the spool of $dir; cheap, for it is asked after every mail that went.
sub spool_waiting {
    my ($dir) = @_;
    opendir my $dh, "$dir/spool" or return 0;
    my $waiting = grep { /[.]eml\z/ } readdir $dh;
    closedir $dh;
    return $waiting;
}
