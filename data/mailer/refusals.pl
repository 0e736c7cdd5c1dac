# Compiled on first use: the pages that refuse a post or report a failure, and the page a
# GET of the script shows.

# A page with one message. A header "title:..." names the page's heading instead of the
# usual one for its status.
sub message_page {
    my ($status, $message, @headers) = @_;
    my $title = $status =~ /\A5/ ? 'Er is een fout opgetreden' : 'Het formulier is niet verstuurd';
    $title = substr shift(@headers), 6 if @headers && $headers[0] =~ /\Atitle:/;
    return page($status, \@headers, '<h1>' . html($title) . "</h1>\n<p class=\"fout\">" . html($message) . "</p>\n");
}

sub unreadable_page {
    return message_page('400 Bad Request', 'Het formulier kon niet worden gelezen. Er is niets verzonden.');
}

sub empty_page {
    return message_page('400 Bad Request', 'Het formulier was leeg. Er is niets verzonden.');
}

sub too_big_page {
    return message_page(
        '413 Content Too Large',
        "Het formulier heeft te veel velden: er kunnen hoogstens $MAX_FIELDS velden worden verstuurd, "
            . "met namen van hoogstens $MAX_NAME tekens. Er is niets verzonden."
    );
}

sub timeout_page {
    return message_page('408 Request Timeout',
        'Het formulier kwam niet op tijd binnen. Er is niets verzonden. Probeer het opnieuw.');
}

sub honeypot_page {
    my ($fields) = @_;
    warn_line("the field $HONEYPOT was filled in, as only robots do: nothing was sent");
    return thanks_page([grep { $_->[0] ne $HONEYPOT } @{$fields}]);
}

sub no_recipient_page {
    warn_line('no valid recipient address is set in the script');
    return message_page('500 Internal Server Error',
        'Dit formulier is niet goed ingesteld: er is geen geldig ontvangstadres. ' . 'Er is niets verzonden.');
}

sub missing_page {
    my ($missing, $fields) = @_;
    return page(
        '400 Bad Request',
        [],
        "<h1>Niet alle verplichte velden zijn ingevuld</h1>\n"
            . qq{<p class="fout">Vul deze velden nog in:</p>\n<ul>\n}
            . join(q{}, map { '<li>' . html($_) . "</li>\n" } @{$missing})
            . "</ul>\n",
        ($SHOW_ON_MISSING eq '1' ? values_table($fields) : ()),
        "<p>Ga terug naar het formulier en probeer het opnieuw.</p>\n"
    );
}

sub bad_email_page {
    return message_page('400 Bad Request', 'Het e-mailadres is niet geldig. Vul precies één geldig e-mailadres in.');
}

sub recipient_refused_page {
    return message_page('400 Bad Request', 'De gekozen ontvanger is niet toegestaan. Er is niets verzonden.');
}

sub failure_page {
    my ($why) = @_;
    $why = 'unknown failure' unless $why;
    $why =~ s/\s+\z//;
    warn_line($why);
    return message_page('500 Internal Server Error',
        'Er is een fout opgetreden in het formulier. Probeer het later nog eens.');
}

# The fields as the page's pieces.
sub values_table {
    my ($fields) = @_;
    return unless @{$fields};
    return (qq{<p>U hebt het volgende ingevuld:</p>\n<table class="velden">\n},
        map({ ('<tr><th>', html($_->[0]), '</th><td>', html($_->[1]), "</td></tr>\n") } @{$fields}), "</table>\n");
}

sub installed_page {
    my ($program) = mail_program_path();
    my (undef, $why) = private_dir_state();
    my @status = (
        [
            'Mailprogramma bruikbaar',
            defined $program && -x $program,
            'Vraag uw provider naar het pad van het mailprogramma en vul het in het programma in.'
        ],
        [
            'Privémap bruikbaar',
            !$why,
            'Zolang dat zo is, gaan er geen antwoorden naar bezoekers: maak buiten de webmap een map van de '
                . 'gebruiker van de webserver met modus 0700 en zet $PRIVATE_DIR in het script op die map '
                . '(zie de hulptekst).'
        ],
    );
    return page(
        '200 OK',
        [],
        "<h1>Het formulier is geïnstalleerd</h1>\n"
            . '<p>Dit formulier-script is geïnstalleerd en werkt. Het neemt formulieren aan die met '
            . "method=&quot;post&quot; worden verstuurd.</p>\n<ul>\n"
            . join(q{}, map { "<li>$_->[0]: " . ($_->[1] ? 'ja' : 'nee. ' . html($_->[2])) . "</li>\n" } @status)
            . "</ul>\n"
    );
}

sub too_large_page {
    return message_page(
        '413 Content Too Large',
        'Het formulier is te groot: er kan hoogstens '
            . grouped($MAX_BODY)
            . ' bytes worden verstuurd. Er is niets verzonden.'
    );
}

# A number with points between its groups of three digits, as Dutch writes it.
sub grouped {
    my ($number) = @_;
    1 while $number =~ s/\A([0-9]+)([0-9]{3})/$1.$2/;
    return $number;
}
