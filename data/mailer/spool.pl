# Compiled on first use: the spool for mail that could not go, the reply to the visitor with
# its daily limit, the private files, and the log line.

# A form mail that did not go out is kept in the spool when there is room, so that it can be
# sent later (see --resend); the visitor learns its number. Otherwise it is an error.
sub keep_page {
    my ($dir, $message, $failure, $over_budget) = @_;
    my ($number, $why) = defined $dir ? spool_message($dir, $message) : (undef, 'there is no private folder');
    if (defined $number) {
        warn_line("the form mail was not sent ($failure): kept in the spool as $number");
        return message_page(
            '202 Accepted',
            "Uw bericht is bewaard onder nummer $number. Het kon nu niet worden verstuurd "
                . 'en gaat alsnog weg zodra dat weer kan.',
            'title:Uw bericht is ontvangen'
        );
    }
    warn_line("the form mail was not sent ($failure) and not kept: $why");
    return message_page(
        '503 Service Unavailable',
        'Er worden op dit moment te veel berichten verstuurd. Uw bericht is niet verzonden; '
            . 'probeer het later opnieuw.',
        'Retry-After: 3600'
    ) if $over_budget;
    return message_page('500 Internal Server Error',
        'Uw bericht kon niet worden verstuurd. Probeer het later nog eens.');
}

# Writes the message into the spool as a file of its own, all at once; returns its number,
# or (undef, why not).
sub spool_message {
    my ($dir, $message) = @_;
    my $spool = "$dir/spool";
    # Another request may make the folder at the same moment.
    return (undef, "$spool: $!") unless -d $spool || mkdir($spool, 0700) || -d $spool;
    my ($count, $bytes) = spool_size($spool);
    # A flood of small mails is bounded by their number too, so that counting stays cheap.
    return (undef, "the spool is full ($count messages, $bytes of $SPOOL_LIMIT bytes)")
        if $bytes + length $message > $SPOOL_LIMIT || $count >= $MAX_SPOOLED;
    my @digits = ('A' .. 'H', 'J' .. 'N', 'P' .. 'Z', '2' .. '9');
    my $number;
    do {
        $number = join q{}, map { $digits[rand @digits] } 1 .. 8;
        substr $number, 4, 0, q{-};
    } while -e "$spool/$number.eml";
    my $temporary = "$spool/.$number.$$.tmp";
    return $number if write_private_file($temporary, $message) && rename $temporary, "$spool/$number.eml";
    my $error = "$!";
    unlink $temporary;
    return (undef, "$spool: $error");
}

# The whole of a file, or nothing.
sub read_file {
    my ($path) = @_;
    open my $fh, '<:raw', $path or return;
    my $text = do { local $/ = undef; <$fh> };
    close $fh or return;
    return defined $text ? $text : q{};
}

# Writes a file that only the script's user may read, in one go and flushed to disk; true
# when all of it went.
sub write_private_file {
    my ($path, $text) = @_;
    require IO::Handle;
    my $umask = umask 077;
    my $opened = open my $fh, '>:raw', $path;
    umask $umask;
    return unless $opened;
    my $written = (print {$fh} $text) && $fh->flush && $fh->sync;
    return close($fh) && $written;
}

# How many messages the spool holds and their size in bytes.
sub spool_size {
    my ($spool) = @_;
    my @numbers = spooled_numbers($spool);
    my $bytes = 0;
    $bytes += -s "$spool/$_.eml" || 0 for @numbers;
    return (scalar @numbers, $bytes);
}

# The numbers of the messages in the spool.
sub spooled_numbers {
    my ($spool) = @_;
    opendir my $dh, $spool or return;
    my @numbers = map { /\A([A-Z0-9]{4}-[A-Z0-9]{4})[.]eml\z/ ? $1 : () } readdir $dh;
    closedir $dh;
    return @numbers;
}

# The reply carries only the author's own texts, never anything the visitor typed. Each
# address gets one a day, within the budget of the hour.
sub send_reply {
    my ($dir, $visitor, $from) = @_;
    return unless first_reply_today($dir, $visitor) && budget($dir, 1);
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
    warn_line("the reply was not sent: $failure") if $failure;
    return;
}

# Whether $visitor had no reply in the last 24 hours; notes this one. Addresses are kept as
# keyed hashes only.
sub first_reply_today {
    my ($dir, $visitor) = @_;
    return 1 unless defined $dir;
    my $now = time;
    my $first = eval {
        require Digest::SHA;
        my $mark = Digest::SHA::hmac_sha256_hex(lc $visitor, private_key($dir));
        locked_list(
            "$dir/replies",
            sub {
                my @recent = grep { /\A([0-9]+) [0-9a-f]{64}\z/ && $1 > $now - 86_400 } @_;
                my $seen = grep { substr($_, -64) eq $mark } @recent;
                return ($seen ? \@recent : [@recent, "$now $mark"], !$seen);
            }
        );
    };
    return $first if defined $first;
    warn_line("the replies in $dir cannot be counted ($@): the limit of one a day is not enforced");
    return 1;
}

# A random key of this folder's own, made on first use, so that the hashes say nothing
# outside it.
sub private_key {
    my ($dir) = @_;
    my $file = "$dir/key";
    my $key = read_file($file);
    return $key if defined $key && length $key >= 32;
    $key = join q{}, map { sprintf '%02x', rand 256 } 1 .. 32;
    if (open my $random, '<:raw', '/dev/urandom') {
        $key = unpack 'H*', $key if read $random, $key, 32;
        close $random;
    }
    die "$file: $!\n" unless write_private_file($file, $key);
    return $key;
}

sub warn_line {
    my ($text) = @_;
    $text =~ s/[\r\n]+/ /g;
    print {*STDERR} script_file(), ": $text\n";
    return;
}

# The script's file name, without its folder.
sub script_file {
    (my $file = $0) =~ s{.*/}{};
    return $file;
}
