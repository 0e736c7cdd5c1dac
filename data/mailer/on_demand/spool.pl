# Compiled on first use: the spool for mail that could not go, and the reply to the visitor
# with its daily limit.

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
        return thanks_elsewhere('202 Accepted', $message, reference => $number)
            || message_page('202 Accepted', $message, 'title:' . text('kept_title'));
    }
    warn_line("the form mail was not sent ($failure) and not kept: $why");
    return message_page('503 Service Unavailable', text('busy'), 'Retry-After: 3600') if $over_budget;
    return message_page('500 Internal Server Error', text('not_sent'));
}

# Writes the message into the spool as a file of its own, all at once; returns its number,
# or (undef, why not). Counting and writing happen under one lock, so that requests at the
# same moment cannot together pass the spool's limits.
sub spool_message {
    my ($dir, $message) = @_;
    my $spool = "$dir/spool";
    my $number = eval {
        my $why = own_folder($spool);
        die "$why\n" if $why;
        my $lock = private_file("$dir/spool.lock");
        flock $lock, 2 or die "$dir/spool.lock: $!\n";    # 2: an exclusive lock
        my ($count, $bytes) = spool_size($spool);
        # A flood of small mails is bounded by their number too, so that counting stays cheap.
        die "the spool is full ($count messages, $bytes of $SPOOL_LIMIT bytes)\n"
            if $bytes + length $message > $SPOOL_LIMIT || $count >= $MAX_SPOOLED;
        my @digits = ('A' .. 'H', 'J' .. 'N', 'P' .. 'Z', '2' .. '9');
        my $name;
        do {
            $name = join q{}, map { $digits[rand @digits] } 1 .. 8;
            substr $name, 4, 0, q{-};
        } while lstat "$spool/$name.eml";
        my $temporary = "$spool/.$name.$$.tmp";
        write_new_file($temporary, $message);
        if (!rename $temporary, "$spool/$name.eml") {
            my $error = "$!";
            unlink $temporary;
            die "$spool: $error\n";
        }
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
    my $why = own_folder($spool);
    die "$why\n" if $why;
    my $lock = private_file("$dir/resend.lock");
    return unless flock $lock, 6;    # 6: exclusive, without waiting
    my @numbers = map { $_->[1] } sort { $a->[0] <=> $b->[0] || $a->[1] cmp $b->[1] }
        map { [(lstat "$spool/$_.eml")[9] || 0, $_] } spooled_numbers($spool);
    my ($sent, $unsent) = (0, 0);

    while (@numbers && $sent + $unsent < $most) {
        my $file = "$spool/$numbers[0].eml";
        my ($message, $why) = spooled_message($file);
        if (defined $message) {
            my ($granted, $kept) = budget($dir, 1);
            if (!$granted || !$kept) {
                $report->(undef, $kept ? 'spent' : 'unkept');
                last;
            }
            $why = send_mail($message, $message =~ /^From: (\S+)$/m ? valid_address($1) : undef);
            $why = "sent, but it cannot be removed: $!" if !$why && !unlink $file;
        }
        $report->(shift @numbers, $why);
        $why ? $unsent++ : $sent++;
    }
    close $lock;
    return ($sent, $unsent, scalar @numbers);
}

# A spooled message when this script wrote it: a file of its own whose recipients and sender
# are all the site's own addresses; else (undef, why it is left alone).
sub spooled_message {
    my ($file) = @_;
    my ($message, $why) = read_private_file($file);
    return (undef, "left alone: $why") unless defined $message;
    my $split = index $message, "\n\n";
    return (undef, 'left alone: it has no header') if $split < 0;
    (my $head = substr $message, 0, $split) =~ s/\n[ \t]+/ /g;
    my %site = map { (lc $_ => 1) } address_list($RECIPIENTS);
    my (@to, @from);

    for my $line (split /\n/, $head) {
        my ($name, $value) = $line =~ /\A([^:\s]+):[ \t]*(.*)\z/ or return (undef, 'left alone: a broken header');
        return (undef, "left alone: it has a $name header") if $name =~ /\A(?:Resent-[\w-]+|Cc|Bcc)\z/i;
        push @to, split /\s*,\s*/, $value if lc $name eq 'to';
        push @from, $value if lc $name eq 'from';
    }
    my @foreign = grep { !$site{lc $_} } @to, @from;
    return (undef, q{left alone: not to the site's own addresses (} . join(', ', @foreign) . ')')
        if @foreign || !@to || @from != 1;
    return $message;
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

# The reply carries only the author's own texts, never anything the visitor typed. Each
# address gets one a day, within the budget of the hour; when either cannot be kept, no
# reply goes. The look-up, the sending and the note happen under one lock, and an address
# is noted only when its reply went.
sub send_reply {
    my ($dir, $visitor, $from) = @_;
    my $outcome = eval {
        my $mark = hmac_sha256_hex(reply_identity($visitor), private_key($dir));
        locked_list(
            "$dir/replies",
            sub {
                # The time once the lock is held: another request may have noted a later one
                # while this one waited. A time to come was not written by this script.
                my $now = time;
                my @recent = grep { /\A([0-9]+) [0-9a-f]{64}\z/ && $1 > $now - 86_400 && $1 <= $now } @_;
                return (\@recent, 'already had one today') if grep { substr($_, -64) eq $mark } @recent;
                my ($granted, $kept) = budget($dir, 1);
                return (\@recent, 'the sending budget cannot be kept')        unless $kept;
                return (\@recent, 'the sending budget of this hour is spent') unless $granted;
                my $failure = send_mail(
                    mail_text(
                        to => [$visitor],
                        from => $from,
                        subject => $REPLY_SUBJECT,
                        body => "$REPLY_MESSAGE\n",
                        auto_reply => 1
                    ),
                    $from
                );
                return (\@recent,                $failure) if $failure;
                return ([@recent, "$now $mark"], q{});
            }
        );
    };
    if (!defined $outcome) {
        (my $why = $@) =~ s/\s+\z//;
        warn_line("the reply was not sent: the replies in $dir cannot be counted ($why)");
    }
    elsif ($outcome ne q{} && $outcome ne 'already had one today') {
        warn_line("the reply was not sent: $outcome");
    }
    return;
}

# The address as the one-a-day rule counts it: name+tag@domain is name@domain.
sub reply_identity {
    my ($address) = @_;
    my ($local, $domain) = lc($address) =~ /\A(.*)\@([^\@]*)\z/;
    $local =~ s/[+].*//s;
    return "$local\@$domain";
}
