# Compiled on first use: the reply to the visitor and its limits, apart from the spool, for a
# request that sends one seldom needs the spool; the lists of the private folder read line by
# line, which the reply's list and the check from a shell use; and the reply's list opened so
# that each write is on the disk itself when it returns.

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
    return locked_text(
        "$dir/replies",
        sub {
            # The time once the lock is held: another request may have noted a later one
            # while this one waited. A time to come was not written by this script.
            my $now = time;
            # Each note: the time, the address's mark and, for an hour, the marks of the
            # network and mail domain.
            my $list =
                in_order_of_time($_[0], qr/[^0-9a-f \n]/, qr/\A[0-9]+ [0-9a-f]{64}(?: [0-9a-f]{16} [0-9a-f]{16})?\z/);
            my $from = first_time_after($list, $now - 86_400);
            my $day = substr $list, $from, first_time_after($list, $now) - $from;
            my $hour = substr $day, first_time_after($day, $now - 3600);
            my $why =
                index($day, " $mark") >= 0 ? 'already had one today'
                : times_in($hour, " $network ", $REPLIES_PER_IP) >= $REPLIES_PER_IP
                ? "$REPLIES_PER_IP replies went to visitors from this network address this hour"
                : times_in($hour, " $mail_domain\n", $REPLIES_PER_DOMAIN) >= $REPLIES_PER_DOMAIN
                ? "$REPLIES_PER_DOMAIN replies went to addresses at $domain this hour"
                : q{};
            return ($day, [undef, $why]) if $why;
            my ($granted, $kept) = budget($dir, 1);
            return ($day, [undef, 'the sending budget cannot be kept'])        unless $kept;
            return ($day, [undef, 'the sending budget of this hour is spent']) unless $granted;
            my $note = "$now $mark $network $mail_domain";
            return ($day . "$note\n", [$note]);
        },
        'on disk'
    );
}

# How many times $part is in $text, counted up to $limit.
sub times_in {
    my ($text, $part, $limit) = @_;
    my ($count, $at) = (0, -1);
    $count++ while $count < $limit && ($at = index $text, $part, $at + 1) >= 0;
    return $count;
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

# A file of the private folder that private_file checked, opened for reading and writing with
# each write synced: the reply's list alone is kept so.
sub synced_file {
    my ($path) = @_;
    require Fcntl;
    sysopen my $fh, $path, Fcntl::O_RDWR() | Fcntl::O_SYNC() or die "$path: $!\n";
    return $fh;
}

# As locked_text, with the file's lines for $edit, which returns the lines to keep (a list
# reference) and its result.
sub locked_list {
    my ($file, $edit, $on_disk) = @_;
    return locked_text(
        $file,
        sub {
            my ($keep, $result) = $edit->(split /\n/, $_[0]);
            return (join(q{}, map { "$_\n" } @{$keep}), $result);
        },
        $on_disk
    );
}
