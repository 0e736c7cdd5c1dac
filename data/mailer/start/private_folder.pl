# Compiled at every start: the private folder and the sending budget kept in it. The script
# trusts only what it made itself there: a real folder of its own user, not open to others,
# and regular files of that user with mode 0600, never reached through a symbolic link.
# Whatever fails these checks is left alone, and the limits kept there count as broken.

# The folder the script keeps its budget and spool in, made when missing and entered: the
# script works in it, by names relative to it, from then on. Nothing, with one line on
# STDERR, when it cannot be used.
sub private_dir {
    my (undef, $why) = private_dir_state();
    return q{.} unless $why;
    warn_line("the private folder cannot be used ($why): replies to visitors are off, "
            . 'the sending budget is not kept and no mail can be kept for later');
    return;
}

# The private folder's path and why it cannot be used ('' when it can), found once a run.
my @private_state;
# The private folder, held open once entered, so that the script can come back into it.
my $private_handle;

# The private folder, made when missing and entered, and why it cannot be used ('' when it can).
sub private_dir_state {
    return @private_state if @private_state;
    my $dir = private_dir_path();
    return @private_state = ($dir, 'there is no home folder') if $dir eq q{};
    my $why = own_folder($dir);
    $why = "$dir cannot be held open: $!" if !$why && !opendir $private_handle, q{.};
    return @private_state = ($dir, $why || own_contents());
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
my @PRIVATE_FILES = qw(sent replies tokens key spool.lock resend.lock);

# Makes $dir when missing, checks that it is a folder the script may trust and enters it;
# returns why not, or ''. Its own folder open to others is closed to them, once entered, so
# that a folder swapped in on the way is never the one changed.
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
    chdir $dir or return "$dir: $!";
    my @here = stat q{.};
    return "$dir was replaced while it was entered" unless @here && $here[0] == $seen[0] && $here[1] == $seen[1];
    chmod 0700, q{.} or return "$dir: $!" if $here[2] & 077;
    return "$dir cannot be written in by the script" if !-w _ || !-x _;
    return q{};
}

# Runs $code in the private folder's subfolder $name, made when missing and checked and
# entered as the private folder is, and comes back; returns what $code returns. Dies with the
# reason when the subfolder cannot be used.
sub in_subfolder {
    my ($name, $code) = @_;
    my $why = own_folder($name);
    my @result;
    my $done = !$why && eval { @result = $code->(); 1 };
    my $error = $why ? "$why\n" : $@;
    # Through the handle, not by "..": the way back is the folder that was checked.
    chdir $private_handle or die "the private folder cannot be entered again: $!\n";
    die $error unless $done;
    return @result;
}

# Why what lies in the private folder under the names the script uses is not its own, or ''.
sub own_contents {
    for my $name (@PRIVATE_FILES) {
        my @seen = lstat $name or next;
        return "$name is not a regular file of the script's own" unless own_file(@seen);
    }
    return q{} unless lstat 'spool';
    return q{} if eval {
        in_subfolder('spool', sub { });
        1;
    };
    (my $why = $@) =~ s/\s+\z//;
    return $why;
}

# Opens a file of the private folder for reading and writing, made with mode 0600 when it is
# missing; with $synced, each write through it is on the disk itself when it returns (a sync
# through IO::Handle would cost more to load than a whole request). Dies with the reason
# unless it is a regular file of the script's user with that mode, opened as it was looked at.
sub private_file {
    my ($path, $synced) = @_;
    my @seen = lstat $path;
    return new_private_file($path, $synced)                 unless @seen;
    die "$path is not a regular file of the script's own\n" unless own_file(@seen);
    my $fh = $synced ? synced_file($path) : undef;
    # Returned below, as the synced one is.
    open $fh, '+<', $path or die "$path: $!\n" unless $fh;    ## no critic (RequireBriefOpen)
    my @opened = stat $fh;
    die "$path was replaced while it was opened\n"
        if $opened[0] != $seen[0] || $opened[1] != $seen[1] || $opened[3] != 1;
    return $fh;
}

# Whether what lstat just saw (its list, and the _ it leaves) is a file the script made: a
# regular file of its user with mode 0600 and no other name, for a second name (a hard link)
# may be a file of elsewhere that a write here would change.
sub own_file {
    my (@seen) = @_;
    return @seen && -f _ && $seen[4] == $> && ($seen[2] & 07777) == 0600 && $seen[3] == 1;
}

# Takes up to $want mails from this hour's budget: (how many it may send, whether the budget
# was kept). Without a usable folder or state file the form mail still goes, for it reaches
# only the site's own addresses, but the budget counts as not kept.
sub budget {
    my ($dir, $want) = @_;
    return ($want, 0) unless defined $dir;
    my $granted = eval {
        locked_text(
            "$dir/sent",
            sub {
                my ($times) = @_;
                # The time once the lock is held: another request may have written a later one
                # while this one waited. A time to come was not written by this script.
                my $now = time;
                $times = in_order_of_time($times, qr/[^0-9\n]/, qr/\A[0-9]+\z/);
                my $from = first_time_after($times, $now - 3600);
                my $recent = substr $times, $from, first_time_after($times, $now) - $from;
                my $room = $MAILS_PER_HOUR - ($recent =~ tr/\n//);
                my $take = $room < $want ? ($room > 0 ? $room : 0) : $want;
                return ($recent . "$now\n" x $take, $take);
            }
        );
    };
    return ($granted, 1) if defined $granted;
    (my $why = $@) =~ s/\s+\z//;
    warn_line("the sending budget cannot be kept ($why): replies to visitors are off");
    return ($want, 0);
}

# The lines of a list kept in the order of time (the budget's times, the reply list's notes),
# as this script writes them: each starts with its time and is added after the others under
# the lock. A list of another form (a line cut short by a full disk, say) is read line by
# line: the lines that do not match $line go and the rest is put in order. Looking at the
# whole text at once, for a byte no line as written holds ($odd), keeps the usual list cheap.
sub in_order_of_time {
    my ($text, $odd, $line) = @_;
    my $as_written = $text =~ /\A[0-9]/ && substr($text, -1) eq "\n" && index($text, "\n\n") < 0;
    return $text if $text eq q{} || ($as_written && $text !~ $odd);
    my @lines = grep { $_ =~ $line } split /\n/, $text;
    return join q{}, map { "$_\n" } sort { ($a =~ /\A([0-9]+)/)[0] <=> ($b =~ /\A([0-9]+)/)[0] } @lines;
}

# The offset of the first line of $times (lines that start with a time, in the order of time,
# as in_order_of_time gives them) whose time is later than $time, or the length of $times when
# there is none; a search by halves, so that the budget costs about the same however many
# mails the hour has seen.
sub first_time_after {
    my ($times, $time) = @_;
    my ($low,   $high) = (0, length $times);
    while ($low < $high) {
        my $start = rindex($times, "\n", (($low + $high) >> 1) - 1) + 1;
        my $end = index $times, "\n", $start;
        $end = length $times if $end < 0;
        my ($there) = substr($times, $start, $end - $start) =~ /\A([0-9]+)/;
        if ($there > $time) {
            $high = $start;
        }
        else {
            $low = $end + 1;
        }
    }
    return $low;
}

# Hands the text of $file to $edit under an exclusive lock and writes back the new text it
# returns first; returns what it returns second. Dies when the file cannot be used. With
# $on_disk, the new text is on the disk itself when this returns; should the cut after it be
# lost, only lines this script wrote remain, which count again or are old. The new text is
# written over the old before the rest is cut off, so that a full disk never leaves the file
# emptied.
sub locked_text {
    my ($file, $edit, $on_disk) = @_;
    my $fh = private_file($file, $on_disk);
    flock $fh, 2 or die "$file: $!\n";    # 2: an exclusive lock
    my $lines = q{};
    while (1) {
        my $got = sysread $fh, $lines, 65_536, length $lines;
        die "$file: $!\n" unless defined $got;
        last              unless $got;
    }
    my ($text, $result) = $edit->($lines);
    # Where the old text was longer, its tail is overwritten with line ends first: should the
    # cut below fail, no old line is left after the new ones, where a reader of times in
    # order would miscount them; blank lines make any reader read the list line by line.
    my $blanks = length($lines) - length $text;
    my $whole = $blanks > 0 ? $text . ("\n" x $blanks) : $text;
    sysseek $fh, 0, 0 or die "$file: $!\n";
    my $written = syswrite $fh, $whole;
    die "$file: " . (defined $written ? "only $written of " . length($whole) . ' bytes could be written' : $!) . "\n"
        unless defined $written && $written == length $whole;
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
