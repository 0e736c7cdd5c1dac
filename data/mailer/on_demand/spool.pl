# Compiled on first use: the spool for mail that could not go, and sending it on later.

# How many spooled messages a request whose own mail went sends on after its page is out.
my $SEND_ON_AFTER_REQUEST = 3;

# A form mail that did not go out is kept in the spool when there is room, so that it can be
# sent later; the visitor learns its number. Otherwise it is an error.
sub keep_page {
    my ($dir, $message, $failure, $over_budget) = @_;
    my ($number, $why) = defined $dir ? spool_message($dir, $message) : (undef, 'there is no private folder');
    if (defined $number) {
        warn_line("the form mail was not sent ($failure): kept in the spool as $number");
        my $message = text('kept', $number);
        $message .= q{ } . text('files_left_out', join ', ', @{$request{files_left_out}}) if $request{files_left_out};
        return thanks_elsewhere('202 Accepted', $message, reference => $number)
            || message_page('202 Accepted', $message, 'title:' . text('kept_title'));
    }
    warn_line("the form mail was not sent ($failure) and not kept: $why");
    return message_page('503 Service Unavailable', text('busy'), 'Retry-After: 3600') if $over_budget;
    return message_page('500 Internal Server Error', text('not_sent'));
}

# Writes the message into the spool as a file of its own, all at once; returns its number,
# or (undef, why not). Counting and writing happen under one lock, so that requests at the
# same moment cannot together pass the spool's limits. It is written inside the spool as
# entered, so that a spool swapped for a link on the way never takes it elsewhere.
sub spool_message {
    my ($dir, $message) = @_;
    my $number = eval {
        my $lock = private_file("$dir/spool.lock");
        flock $lock, 2 or die "$dir/spool.lock: $!\n";    # 2: an exclusive lock
        my ($name) = in_subfolder(
            'spool',
            sub {
                my ($count, $bytes) = spool_size(q{.});
                # A flood of small mails is bounded by their number too, so that counting stays cheap.
                die "the spool is full ($count messages, $bytes of $SPOOL_LIMIT bytes)\n"
                    if $bytes + length $message > $SPOOL_LIMIT || $count >= $MAX_SPOOLED;
                my @digits = ('A' .. 'H', 'J' .. 'N', 'P' .. 'Z', '2' .. '9');
                my $name;
                do {
                    $name = join q{}, map { $digits[rand @digits] } 1 .. 8;
                    substr $name, 4, 0, q{-};
                } while lstat "$name.eml";
                my $temporary = ".$name.$$.tmp";
                write_new_file($temporary, $message);
                if (!rename $temporary, "$name.eml") {
                    my $error = "$!";
                    unlink $temporary;
                    die "spool: $error\n";
                }
                return $name;
            }
        );
        close $lock;
        $name;
    };
    return $number if defined $number;
    (my $why = $@) =~ s/\s+\z//;
    return (undef, $why);
}

# How many files the spool holds and their size in bytes. Whatever lies there counts, a
# temporary file left by a failed write as well, so that nothing fills the disk unseen.
sub spool_size {
    my ($spool) = @_;
    opendir my $dh, $spool or return (0, 0);
    my @names = grep { !/\A[.][.]?\z/ } readdir $dh;
    closedir $dh;
    my $bytes = 0;
    $bytes += (lstat "$spool/$_")[7] || 0 for @names;
    return (scalar @names, $bytes);
}

# The numbers of the messages in the spool, named as this script names them.
sub spooled_numbers {
    my ($spool) = @_;
    opendir my $dh, $spool or return;
    my @numbers = map { /\A([A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4})[.]eml\z/ ? $1 : () } readdir $dh;
    closedir $dh;
    return @numbers;
}

# Sends what the spool holds, oldest first, each only to the site's own addresses, within
# the hour's budget and at most $most of them; one run at a time. $report hears of each
# message (its number and why it did not go, or '') and of a stop for the budget (undef and
# 'spent' or 'unkept'). Returns (sent, not sent, still waiting), or nothing when another run
# holds the lock.
sub send_spooled {
    my ($dir, $most, $report) = @_;
    my $spool = "$dir/spool";
    # Checked, and its mode mended, from inside.
    in_subfolder('spool', sub { });
    my $lock = private_file("$dir/resend.lock");
    return unless flock $lock, 6;    # 6: exclusive, without waiting
    my @numbers = map { $_->[1] } sort { $a->[0] <=> $b->[0] || $a->[1] cmp $b->[1] }
        map { [(lstat "$spool/$_.eml")[9] || 0, $_] } spooled_numbers($spool);
    my ($sent, $unsent) = (0, 0);

    while (@numbers && $sent + $unsent < $most) {
        my $file = "$spool/$numbers[0].eml";
        my ($message, $why, $sender) = spooled_message($file);
        if (defined $message) {
            my ($granted, $kept) = budget($dir, 1);
            if (!$granted || !$kept) {
                $report->(undef, $kept ? 'spent' : 'unkept');
                last;
            }
            $why = send_mail($message, $sender);
            $why = "sent, but it cannot be removed: $!" if !$why && !unlink $file;
        }
        $report->(shift @numbers, $why);
        $why ? $unsent++ : $sent++;
    }
    close $lock;
    return ($sent, $unsent, scalar @numbers);
}

# A spooled message when this script wrote it: a file of its own whose recipients and sender
# are all the site's own addresses, as (message, undef, its sender); else (undef, why it is
# left alone).
sub spooled_message {
    my ($file) = @_;
    my ($message, $why) = read_private_file($file);
    return (undef, "left alone: $why") unless defined $message;
    my @fields = header_fields($message) or return (undef, 'left alone: a broken header');
    my %site = map { (lc $_ => 1) } address_list($RECIPIENTS);
    my (@to, @from);

    for (@fields) {
        my ($name, $value) = @{$_};
        return (undef, "left alone: it has a $name header") if $name =~ /\A(?:Resent-[\w-]+|Cc|Bcc)\z/i;
        push @to, split /\s*,\s*/, $value if lc $name eq 'to';
        push @from, $value if lc $name eq 'from';
    }
    my @foreign = grep { !$site{lc $_} } @to, @from;
    return (undef, q{left alone: not to the site's own addresses (} . join(', ', @foreign) . ')')
        if @foreign || !@to || @from != 1;
    # The sender is one of the site's own addresses, which address_list found valid.
    return ($message, undef, valid_address($from[0]));
}

# After the page of a request whose own mail went: a few waiting messages go on, quietly.
sub send_on_spooled {
    my ($dir) = @_;
    eval {
        send_spooled(
            $dir,
            $SEND_ON_AFTER_REQUEST,
            sub {
                my ($number, $failure) = @_;
                warn_line(defined $number ? "spooled message $number: $failure" : "the spool waits: budget $failure")
                    if $failure;
            }
        );
        1;
    } or warn_line("the spool cannot be sent on: $@");
    return;
}

# The header fields of a message as mail_text writes them, unfolded, each [name, value]; none
# when its head is not of that form: how the spool reads its messages back.
sub header_fields {
    my ($message) = @_;
    my $split = index $message, "\n\n";
    return if $split < 0;
    (my $head = substr $message, 0, $split) =~ s/\n[ \t]+/ /g;
    my @fields;
    for my $line (split /\n/, $head) {
        my ($name, $value) = $line =~ /\A([^:\s]+):[ \t]*(.*)\z/ or return;
        push @fields, [$name, $value];
    }
    return @fields;
}
