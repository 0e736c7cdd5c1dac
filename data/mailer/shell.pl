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
    $line->('Homepage', $home eq q{} ? '(geen)' : $home);
    my @required = required_names($REQUIRED);
    $line->('Verplichte velden',   @required ? join(', ', @required) : '(geen)');
    $line->('Lokveld voor robots', $HONEYPOT);
    $line->('Verzendgrens',        "$MAILS_PER_HOUR mails per uur");

    my ($dir, $why) = private_dir_state();
    $why = private_files_problem($dir) unless $why;
    $line->(
        'Privémap',
        $dir eq q{} ? '(geen thuismap)'                                           : $dir,
        $why        ? "niet bruikbaar: $why.\n" . (q{ } x 27) . private_dir_fix() : q{}
    );
    $line->(
        'Antwoord aan bezoeker',
        $SEND_REPLY ne '1' ? 'uit'
        : $why             ? 'uit, zolang de privémap niet bruikbaar is'
        : "aan, onderwerp \"$REPLY_SUBJECT\"",
        $SEND_REPLY eq '1' && $why ? 'er gaan geen antwoorden weg, want de verzendgrens kan niet worden bewaakt' : q{}
    );
    my ($count, $bytes) = $why ? (0, 0) : spool_size("$dir/spool");
    $line->(
        'Wachtrij',
        "$count bericht(en), $bytes van $SPOOL_LIMIT bytes",
        $count ? "er wachten berichten: verstuur ze met perl $me --resend" : q{}
    );

    print "\n", @problems ? 'Niet in orde: ' . join(', ', @problems) . ".\n" : "Alles in orde.\n";
    return @problems ? 1 : 0;
}

# Why the files of a usable private folder cannot be used, or '': the budget's file must take
# a write.
sub private_files_problem {
    my ($dir) = @_;
    return q{} if eval {
        locked_list("$dir/sent", sub { return ([@_], 1) });
        1;
    };
    (my $error = $@) =~ s/\s+\z//;
    return $error;
}

# What to do about a private folder that cannot be used, in one sentence.
sub private_dir_fix {
    my $user = getpwuid($>) || $>;
    (my $name = script_file()) =~ s/[.]cgi\z//;
    return
          "Oplossing: maak buiten de webmap een map van de gebruiker van de webserver met modus 0700 "
        . "(voor Apache op Debian: install -d -o www-data -m 0700 /var/lib/vantrel-$name) "
        . "en zet \$PRIVATE_DIR in het script op die map; dit script draait nu als $user.";
}

# Sends every message in the spool, oldest first, within the hour's budget, and removes each
# one that went.
sub resend {
    my ($dir, $why) = private_dir_state();
    if ($why) {
        print "De privémap is niet bruikbaar: $why.\n", private_dir_fix(), "\n";
        return 1;
    }
    my @counts = eval {
        send_spooled(
            $dir,
            $MAX_SPOOLED,
            sub {
                my ($number, $failure) = @_;
                print defined $number     ? "$number: " . ($failure ? "niet verstuurd ($failure)" : 'verstuurd') . "\n"
                    : $failure eq 'spent' ? "Gestopt: de verzendgrens van dit uur is bereikt.\n"
                    :                       "Gestopt: de verzendgrens kan niet worden bewaakt.\n";
            }
        );
    };
    if (!@counts) {
        print $@
            ? "De wachtrij kan niet worden verstuurd: $@"
            : "Er loopt al een --resend; probeer het straks opnieuw.\n";
        return 1;
    }
    my ($sent, $unsent, $waiting) = @counts;
    my $all = $sent + $unsent + $waiting;
    if (!$all) {
        print "De wachtrij is leeg.\n";
        return 0;
    }
    print "$sent van $all bericht(en) verstuurd.", $waiting ? " Er wachten er nog $waiting.\n" : "\n";
    return $unsent || $waiting ? 1 : 0;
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
