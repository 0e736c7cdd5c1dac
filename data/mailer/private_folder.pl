# Compiled at every start: the private folder and the sending budget kept in it.

# The folder the script keeps its budget and spool in, made when missing; nothing, with one
# line on STDERR, when it cannot be used.
sub private_dir {
    my $dir = $PRIVATE_DIR;
    if ($dir eq q{}) {
        # Both parts come from outside the script, so taint mode wants them checked.
        my ($home) = ((getpwuid $>)[7] || q{}) =~ m{\A(/[^\0]*)\z};
        (my $name = $0) =~ s{\A.*[/\\]|[.]cgi\z}{}g;
        $name =~ tr/A-Za-z0-9._-/_/c;
        ($name) = $name =~ /\A([\w.-]*)\z/;
        $dir = defined $home ? "$home/.vantrel-$name" : q{};
    }
    return $dir if -d $dir && -w _ && -x _;
    return $dir if $dir ne q{} && mkdir $dir, 0700;
    my $why = $dir eq q{} ? 'there is no home folder' : "$!";
    # Another request may have made it meanwhile.
    return $dir                                         if -d $dir && -w _ && -x _;
    $why = 'it is not a folder the script may write in' if -e $dir;
    warn_line("the private folder $dir cannot be used ($why): "
            . 'the sending budget is not enforced and no mail can be kept');
    return;
}

# Takes up to $want mails from this hour's budget and returns how many it may send. Without
# a private folder, or when its file cannot be used, the budget is not enforced.
sub budget {
    my ($dir, $want) = @_;
    return $want unless defined $dir;
    my $now = time;
    my $granted = eval {
        locked_list(
            "$dir/sent",
            sub {
                my @recent = grep { /\A[0-9]+\z/ && $_ > $now - 3600 } @_;
                my $room = $MAILS_PER_HOUR - @recent;
                my $take = $room < $want ? ($room > 0 ? $room : 0) : $want;
                return ([@recent, ($now) x $take], $take);
            }
        );
    };
    return $granted if defined $granted;
    warn_line("the sending budget in $dir cannot be kept ($@): it is not enforced");
    return $want;
}

# Hands the lines of $file to $edit under an exclusive lock and writes back the list it
# returns first; returns what it returns second. Dies when the file cannot be used.
sub locked_list {
    my ($file, $edit) = @_;
    open(my $fh, '+>>', $file) or die "$file: $!\n";
    flock $fh, 2 or die "$file: $!\n";    # 2: an exclusive lock
    seek $fh, 0, 0 or die "$file: $!\n";
    my $lines = do { local $/ = undef; <$fh> };
    my ($keep, $result) = $edit->(split /\n/, defined $lines ? $lines : q{});
    truncate $fh, 0 or die "$file: $!\n";
    print {$fh} map { "$_\n" } @{$keep} or die "$file: $!\n";
    close $fh                           or die "$file: $!\n";
    return $result;
}
