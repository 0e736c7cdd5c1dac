# Compiled on first use: the script run from a shell, to check its installation (no
# argument), to send what the spool holds (--resend) or to print its settings (--settings).

# perl form.cgi: checks the installation; --resend: sends what the spool holds; --settings:
# every setting as the script reads it. Returns the exit code.
sub shell {
    my ($command) = @_;
    return check_report() unless defined $command;
    return resend()         if $command eq '--resend';
    return print_settings() if $command eq '--settings';
    print "Onbekende opdracht: $command\nGebruik: perl ", script_file(), " [--resend | --settings]\n";
    return 2;
}

sub check_report {
    my $me = script_file();
    my @problems;
    my $line = sub {
        my ($what, $value, $problem) = @_;
        push @problems, $what if $problem;
        printf "  %-24s %s%s\n", "$what:", $value, $problem ? "\n  " . (q{ } x 25) . "FOUT: $problem" : q{};
    };
    print "Controle van $me\n\n";
    $line->('Perl', sprintf('versie %vd (%s)', $^V, $^X), $] < 5.010 ? 'nodig is versie 5.10 of nieuwer' : q{});
    my ($first) = split /\n/, read_file($0) || q{};
    $first = trim(defined $first ? $first : q{});
    my ($perl) = $first =~ m{\A\#!\s*(\S+)};
    $line->(
        'Eerste regel',
        $first,
        !defined $perl ? 'de eerste regel moet met #! en het pad van Perl beginnen'
        : !-x $perl    ? "$perl bestaat hier niet of is niet uitvoerbaar (vraag uw provider naar het pad van Perl)"
        :                q{}
    );
    my $taint_ok = system({$^X} $^X, '-T', '-e', '1') == 0;
    $line->(
        'Taint-modus',
        (${^TAINT} ? 'aan' : 'uit') . ($taint_ok ? ', werkt met deze Perl' : q{}),
        $taint_ok ? q{} : 'deze Perl kan niet in taint-modus werken'
    );

    my @entries = grep { $_ ne q{} } map { trim(unescape_at($_)) } split /,/, $RECIPIENTS;
    my @bad = grep { !defined valid_address($_) } @entries;
    $line->(
        'Ontvanger',
        @entries  ? join(', ', @entries) : '(leeg)',
        !@entries ? 'er is geen ontvangstadres ingevuld'
        : @bad    ? join('; ', map { "\"$_\" is geen geldig e-mailadres" } @bad)
        :           q{}
    );
    $line->('Variabele ontvanger', $recipient eq 'to' ? 'aan (het veld "to" kiest)' : 'uit');
    my $program = mail_program_path();
    my ($typed) = split q{ }, $MAIL_PROGRAM;
    $line->(
        'Mailprogramma',
        defined $typed                      ? $MAIL_PROGRAM : '(leeg)',
        !defined $typed                     ? 'er is geen mailprogramma ingevuld'
        : !defined $program || !-e $program ? "$typed is niet gevonden (vraag uw provider naar het pad)"
        : !-x $program                      ? "$program is niet uitvoerbaar"
        :                                     q{}
    );
    $line->('Onderwerp', $SUBJECT);
    my $home = trim($HOME_PAGE);
    $line->('Homepage',              $home eq q{}       ? '(geen)'                            : $home);
    $line->('Antwoord aan bezoeker', $SEND_REPLY eq '1' ? "aan, onderwerp \"$REPLY_SUBJECT\"" : 'uit');
    my @required = required_names($REQUIRED);
    $line->('Verplichte velden',   @required ? join(', ', @required) : '(geen)');
    $line->('Lokveld voor robots', $HONEYPOT);
    $line->('Verzendgrens',        "$MAILS_PER_HOUR mails per uur");

    my $dir = eval { private_dir_checked() };
    $line->('Privémap', defined $dir ? $dir : $PRIVATE_DIR, defined $dir ? q{} : "niet bruikbaar: $@");
    my ($count, $bytes) = defined $dir ? spool_size("$dir/spool") : (0, 0);
    $line->(
        'Wachtrij',
        "$count bericht(en), $bytes van $SPOOL_LIMIT bytes",
        $count ? "er wachten berichten: verstuur ze met perl $me --resend" : q{}
    );

    print "\n", @problems ? 'Niet in orde: ' . join(', ', @problems) . ".\n" : "Alles in orde.\n";
    return @problems ? 1 : 0;
}

# The private folder, made when missing and tried for writing; dies with the reason.
sub private_dir_checked {
    local $SIG{__WARN__} = sub { };
    my $dir;
    {
        local *STDERR;
        open STDERR, '>', \my $reason or die "$!\n";
        $dir = private_dir();
        die "$reason" unless defined $dir;
    }
    locked_list("$dir/sent", sub { return ([@_], 1) });
    return $dir;
}

# Sends every message in the spool, oldest first, and removes each one that went.
sub resend {
    my $dir = eval { private_dir_checked() };
    if (!defined $dir) {
        print "De privémap is niet bruikbaar: $@";
        return 1;
    }
    my $spool = "$dir/spool";
    # Oldest first, each file looked at once.
    my @files = map { $_->[1] } sort { $b->[0] <=> $a->[0] || $a->[1] cmp $b->[1] }
        map { [-M "$spool/$_.eml", $_] } spooled_numbers($spool);
    my $unsent = 0;
    for my $number (@files) {
        my $file = "$spool/$number.eml";
        my $message = read_file($file);
        # The From of the message's own head, which this script wrote.
        my ($from) = defined $message ? substr($message, 0, index $message, "\n\n") =~ /^From: (\S+)$/m : ();
        my $sender = defined $from ? valid_address($from) : undef;
        my $failure =
              !defined $message ? "cannot read $file: $!"
            : !defined $sender  ? 'no valid From in the message'
            :                     send_mail($message, $sender);
        $failure = "sent, but $file cannot be removed: $!" if !$failure && !unlink $file;
        print "$number: ", $failure ? "niet verstuurd ($failure)" : 'verstuurd', "\n";
        $unsent++ if $failure;
    }
    print @files
        ? (scalar(@files) - $unsent) . ' van ' . scalar(@files) . " bericht(en) verstuurd.\n"
        : "De wachtrij is leeg.\n";
    return $unsent ? 1 : 0;
}

sub print_settings {
    my @settings = (
        header => $PAGE_HEADER,
        footer => $PAGE_FOOTER,
        recipients => $RECIPIENTS,
        recipient => $recipient,
        subject => $SUBJECT,
        thanks => $THANKS,
        version => $VERSION_TEXT,
        mailprog => $MAIL_PROGRAM,
        homepage => $HOME_PAGE,
        reply => $SEND_REPLY,
        replysubject => $REPLY_SUBJECT,
        replymessage => $REPLY_MESSAGE,
        required => $REQUIRED,
        show_thanks => $SHOW_ON_THANKS,
        show_missing => $SHOW_ON_MISSING,
        mails_per_hour => $MAILS_PER_HOUR,
        private_dir => $PRIVATE_DIR,
        spool_limit => $SPOOL_LIMIT,
        read_timeout => $READ_TIMEOUT,
        honeypot => $HONEYPOT
    );
    my %escape = ("\\" => "\\\\", "\n" => '\n', "\r" => '\r', "\t" => '\t');
    binmode STDOUT;
    while (my ($name, $value) = splice @settings, 0, 2) {
        $value =~ s/([\\\n\r\t])/$escape{$1}/g;
        print "$name\t$value\n";
    }
    return 0;
}
