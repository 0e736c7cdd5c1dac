# Compiled at every start: the form mail as the mail program gets it, and handing it over.

# The further lines of a value stand indented under its name; empty ones stay empty.
sub indented {
    my ($value) = @_;
    if (index($value, "\n\n") < 0) {
        $value =~ s/\n/\n  /g;
    }
    elsif (blank_lines($value) * 4 > 3 * ($value =~ tr/\n//)) {
        # Mostly empty lines: a match per run of line ends, for one per line end would cost
        # far more than the text is worth.
        $value =~ s/(\n+)(?=[^\n])/$1  /g;
    }
    else {
        $value =~ s/\n(?=[^\n])/\n  /g;
    }
    return $value;
}

# How many line ends another one follows, counted over the whole text at once.
sub blank_lines {
    my ($text) = @_;
    (my $ends = $text) =~ tr/\n/\0/c;
    my $next = substr $ends, 1;
    $ends &= $next;
    return $ends =~ tr/\n//;
}

# The message as the mail program gets it. Arguments: to (a list), from, reply_to (or undef),
# subject, body, and auto_reply for the reply to a visitor.
sub mail_text {
    my (%mail) = @_;
    (my $version = $VERSION_TEXT) =~ tr/\x20-\x7E//cd;
    # The subject is the script's own text: one line, RFC 2047 encoded when not plain ASCII.
    my $subject = clean_text($mail{subject});
    $subject =~ tr/\t\n/  /;
    $subject = encoded_words($subject) if $subject =~ /[^\x20-\x7E]/ || length($subject) > 900;
    my $body = $mail{body};
    my $encoding = $body =~ /[\x80-\xFF]/ ? '8bit' : '7bit';
    # Lines over the limit of the mail standards need an encoding: the smaller of two.
    ($encoding, $body) = encode_long_lines($body) if has_long_line($body, 999);
    my @now = gmtime;
    my $date = sprintf '%s, %d %s %d %02d:%02d:%02d +0000', (qw(Sun Mon Tue Wed Thu Fri Sat))[$now[6]],
        $now[3], (qw(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec))[$now[4]], $now[5] + 1900, @now[2, 1, 0];
    my $id = sprintf '<%d.%d.%04x%04x%s>', time, $$, rand 65_536, rand 65_536, $mail{from} =~ /(\@.*)/;
    return
          'To: '
        . join(', ', @{$mail{to}})
        . "\nFrom: $mail{from}\n"
        . (defined $mail{reply_to} ? "Reply-To: $mail{reply_to}\n" : q{})
        . "Subject: $subject\nDate: $date\nMessage-ID: $id\n"
        . ($mail{auto_reply} ? "Auto-Submitted: auto-replied\n" : q{})
        . "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
        . "Content-Transfer-Encoding: $encoding\nX-Mailer: Vantrel form mailer $version\n\n"
        . $body;
}

# Whether a line of the text holds $limit bytes or more. Such a line covers a multiple of
# $limit, so looking around those places alone is enough, whatever the number of lines.
sub has_long_line {
    my ($text, $limit) = @_;
    for (my $at = 0 ; $at < length $text ; $at += $limit) {
        my $end = index $text, "\n", $at;
        $end = length $text if $end < 0;
        return 1            if $end - rindex($text, "\n", $at - 1) - 1 >= $limit;
    }
    return 0;
}

# Hands one message to the mail program; returns '' when it took it, else why not.
sub send_mail {
    my ($message, $sender) = @_;
    # No shell and no visitor data on the command line: the addresses travel in the headers,
    # and the envelope sender is the site's own address, which bounces then reach.
    my @command = (split(q{ }, $MAIL_PROGRAM), '-t', '-oi', '-f', $sender);
    return 'no mail program is set' if @command == 4;
    local $SIG{PIPE} = 'IGNORE';
    my ($pid, $pipe);
    {
        # A mail program that cannot start is reported once, by the caller.
        local $^W = 0;
        # The handle leaves this block for the message to be written; it is closed below.
        $pid = open $pipe, '|-', @command or return "cannot start $command[0]: $!";    ## no critic (RequireBriefOpen)
    }
    binmode $pipe;
    # A mail program that hangs is ended when its time is up; the caller keeps the message.
    my ($write_error, $closed);
    local $SIG{ALRM} = sub { die "timeout\n" };
    alarm $MAIL_TIMEOUT;
    my $in_time = eval {
        $write_error = (print {$pipe} $message) ? q{} : "$!";
        $closed = close $pipe;
        1;
    };
    alarm 0;
    if (!$in_time) {
        kill 'KILL', $pid;
        close $pipe;
        waitpid $pid, 0;
        return "$command[0] did not finish within $MAIL_TIMEOUT seconds and was ended";
    }
    return $closed && !$write_error ? q{} : mail_failure($command[0], $closed, $write_error, $?, "$!");
}
