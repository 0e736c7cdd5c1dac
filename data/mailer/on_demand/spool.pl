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

# The reply carries only the author's own texts, never anything the visitor typed. Each
# address gets one a day; the visitors of one network address and the addresses of one mail
# domain get so many an hour; all within the budget of the hour. When any of these cannot
# be kept, no reply goes. The reply is decided and noted under the lock, the note on disk
# before the reply goes, outside the lock; a reply that did not go has its note taken back.
sub send_reply {
    my ($dir, $visitor, $from) = @_;
    my $outcome = eval { reply_note($dir, $visitor) };
    if (!defined $outcome) {
        (my $why = $@) =~ s/\s+\z//;
        warn_line("the reply was not sent: the replies in $dir cannot be counted ($why)");
        return;
    }
    my ($note, $why) = @{$outcome};
    if (!defined $note) {
        warn_line("the reply was not sent: $why") if $why ne 'already had one today';
        return;
    }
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
    return unless $failure;
    my $taken_back = eval {
        locked_list(
            "$dir/replies",
            sub {
                return ([grep { $_ ne $note } @_], 1);
            }
        );
    };
    warn_line("the reply was not sent ($failure)" . ($taken_back ? q{} : ': its note stays, so none goes there today'));
    return;
}

# Decides the reply to $visitor and notes it: [the note] when it may go, [undef, why not]
# when not. Dies when the reply list cannot be used.
sub reply_note {
    my ($dir, $visitor) = @_;
    my $key = private_key($dir);
    my ($address, $domain) = reply_identity($visitor);
    my $mark = hmac_sha256_hex($address, $key);
    my ($network, $mail_domain) = map { substr hmac_sha256_hex($_, $key), 0, 16 } 'network ' . visitor_network(),
        "domain $domain";
    return locked_list(
        "$dir/replies",
        sub {
            # The time once the lock is held: another request may have noted a later one
            # while this one waited. A time to come was not written by this script.
            my $now = time;
            my (@recent, %seen);
            for (@_) {
                my ($at, @marks) = /\A([0-9]+) ([0-9a-f]{64})(?: ([0-9a-f]{16}) ([0-9a-f]{16}))?\z/ or next;
                next unless $at > $now - 86_400 && $at <= $now;
                push @recent, $_;
                $seen{address}++ if $marks[0] eq $mark;
                next unless defined $marks[1] && $at > $now - 3600;
                $seen{network}++ if $marks[1] eq $network;
                $seen{domain}++  if $marks[2] eq $mail_domain;
            }
            my $why =
                $seen{address} ? 'already had one today'
                : ($seen{network} || 0) >= $REPLIES_PER_IP
                ? "$REPLIES_PER_IP replies went to visitors from this network address this hour"
                : ($seen{domain} || 0) >= $REPLIES_PER_DOMAIN
                ? "$REPLIES_PER_DOMAIN replies went to addresses at $domain this hour"
                : q{};
            return (\@recent, [undef, $why]) if $why;
            my ($granted, $kept) = budget($dir, 1);
            return (\@recent, [undef, 'the sending budget cannot be kept'])        unless $kept;
            return (\@recent, [undef, 'the sending budget of this hour is spent']) unless $granted;
            my $note = "$now $mark $network $mail_domain";
            return ([@recent, $note], [$note]);
        },
        'on disk'
    );
}

# The visitor's network address as the hourly cap counts it: an IPv6 address by its first 64
# bits, which one household or server holds whole.
sub visitor_network {
    my $address = lc(defined $ENV{REMOTE_ADDR} ? $ENV{REMOTE_ADDR} : q{});
    return $address unless $address =~ /\A[0-9a-f:]*:[0-9a-f:]*\z/;
    my ($head, $tail) = split /::/, $address, 2;
    my @groups = split /:/, $head;
    if (defined $tail) {
        my @end = split /:/, $tail;
        push @groups, ('0') x (8 - @groups - @end), @end;
    }
    return join q{:}, map { defined $_ ? sprintf '%x', hex : '0' } @groups[0 .. 3];
}

# The address as the one-a-day rule counts it, and its domain: name+tag@domain is
# name@domain, and where the provider ignores dots in names (Gmail), so does the rule.
sub reply_identity {
    my ($address) = @_;
    my ($local, $domain) = lc($address) =~ /\A(.*)\@([^\@]*)\z/;
    $local =~ s/[+].*//s;
    $domain = 'gmail.com' if $domain eq 'googlemail.com';
    $local =~ tr/.//d     if $domain eq 'gmail.com';
    return ("$local\@$domain", $domain);
}
