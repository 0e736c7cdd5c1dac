# Compiled on first use: every text the script itself shows visitors, in Dutch and English.
# The author's own texts (thanks message, subject, reply) stay as typed. A %s stands for what
# the caller fills in.

my %TEXT = (
    error_title => ['Er is een fout opgetreden', 'Something went wrong'],
    refused_title => ['Het formulier is niet verstuurd', 'The form was not sent'],
    unreadable => [
        'Het formulier kon niet worden gelezen. Er is niets verzonden.',
        'The form could not be read. Nothing was sent.'
    ],
    empty => ['Het formulier was leeg. Er is niets verzonden.', 'The form was empty. Nothing was sent.'],
    too_many_fields => [
        'Het formulier heeft te veel velden: er kunnen hoogstens %s velden worden verstuurd, '
            . 'met namen van hoogstens %s tekens. Er is niets verzonden.',
        'The form has too many fields: at most %s fields can be sent, '
            . 'with names of at most %s characters. Nothing was sent.'
    ],
    too_large => [
        'Het formulier is te groot: er kan hoogstens %s bytes worden verstuurd. Er is niets verzonden.',
        'The form is too large: at most %s bytes can be sent. Nothing was sent.'
    ],
    timeout => [
        'Het formulier kwam niet op tijd binnen. Er is niets verzonden. Probeer het opnieuw.',
        'The form did not arrive in time. Nothing was sent. Please try again.'
    ],
    no_recipient => [
        'Dit formulier is niet goed ingesteld: er is geen geldig ontvangstadres. Er is niets verzonden.',
        'This form is not set up correctly: it has no valid recipient address. Nothing was sent.'
    ],
    missing_title => ['Niet alle verplichte velden zijn ingevuld', 'Not all required fields are filled in'],
    missing_field => ['Vul dit veld in.', 'Please fill in this field.'],
    missing_list => ['Vul deze velden nog in: %s.', 'Please fill in these fields: %s.'],
    bad_email => [
        'Het e-mailadres is niet geldig. Vul precies één geldig e-mailadres in.',
        'The e-mail address is not valid. Please enter exactly one valid e-mail address.'
    ],
    recipient_refused => [
        'De gekozen ontvanger is niet een van de adressen van deze site. Er is niets verzonden.',
        'The chosen recipient is not one of the addresses of this site. Nothing was sent.'
    ],
    method => [
        'Dit formulier kan alleen met de methode POST worden verstuurd.',
        'This form can only be sent with the method POST.'
    ],
    media_type => [
        'Het formulier is in een onbekende vorm verstuurd. Gebruik in het formulier '
            . 'method="post" met de standaard-codering of enctype="multipart/form-data".',
        'The form was sent in an unknown form. Use method="post" in the form, with the '
            . 'standard encoding or enctype="multipart/form-data".'
    ],
    failure => [
        'Er is een fout opgetreden in het formulier. Probeer het later nog eens.',
        'Something went wrong in the form. Please try again later.'
    ],
    kept_title => ['Uw bericht is ontvangen', 'Your message has been received'],
    kept => [
        'Uw bericht is bewaard onder nummer %s. Het kon nu niet worden verstuurd '
            . 'en wordt zo snel mogelijk alsnog verstuurd.',
        'Your message has been kept under number %s. It could not be sent just now '
            . 'and will be sent as soon as possible.'
    ],
    busy => [
        'Er worden op dit moment te veel berichten verstuurd. Uw bericht is niet verzonden; '
            . 'probeer het later opnieuw.',
        'Too many messages are being sent at the moment. Your message was not sent; please try again later.'
    ],
    not_sent => [
        'Uw bericht kon niet worden verstuurd. Probeer het later nog eens.',
        'Your message could not be sent. Please try again later.'
    ],
    again_young => [
        'Uw bericht is nog niet verstuurd: het formulier kwam sneller terug dan iemand het kan invullen. '
            . 'Kijk het na en verstuur het nog een keer.',
        'Your message has not been sent yet: the form came back sooner than a person can fill it in. '
            . 'Please check it and send it once more.'
    ],
    again_used => [
        'Met dit formulier is al een bericht verstuurd. Wilt u ook dit bericht versturen, verstuur het dan nog een keer.',
        'A message was sent with this form already. To send this message as well, please send it once more.'
    ],
    again_old => [
        'Uw bericht is nog niet verstuurd: het formulier stond te lang open. Verstuur het nog een keer.',
        'Your message has not been sent yet: the form was open too long. Please send it once more.'
    ],
    files_left_out => [
        'Het bestand dat u meestuurde (%s) is niet verzonden: dit formulier verstuurt geen bestanden.',
        'The file you attached (%s) was not sent: this form does not send files.'
    ],
    values_intro => ['U hebt het volgende ingevuld:', 'You filled in the following:'],
    form_title => ['Contactformulier', 'Contact form'],
    label_name => ['Naam', 'Name'],
    label_email => ['E-mail', 'E-mail'],
    label_message => ['Bericht', 'Message'],
    label_to => ['Aan', 'To'],
    required => ['(verplicht)', '(required)'],
    trap_label => ['Laat dit veld leeg', 'Leave this field empty'],
    send => ['Versturen', 'Send'],
    install_title => ['Installatie van dit formulier', 'Installation of this form'],
    script_version => ['Versie van het script', 'Version of the script'],
    mail_usable => ['Mailprogramma bruikbaar', 'Mail program usable'],
    folder_usable => ['Privémap bruikbaar', 'Private folder usable'],
    folder_label => ['Privémap', 'Private folder'],
    user_label => ['Gebruiker van het script', 'User the script runs as'],
    replies_label => ['Antwoorden aan bezoekers', 'Replies to visitors'],
    yes => ['ja', 'yes'],
    no => ['nee', 'no'],
    on => ['aan', 'on'],
    off => ['uit', 'off'],
    replies_stopped => [
        'uit zolang het mailprogramma of de privémap niet bruikbaar is',
        'off as long as the mail program or the private folder is not usable'
    ],
    mail_fix => [
        'Vraag uw provider naar het pad van het mailprogramma en vul het in het programma in.',
        'Ask your provider for the path of the mail program and fill it in in the program.'
    ],
    folder_fix => [
        'Zolang dat zo is, gaan er geen antwoorden naar bezoekers: maak buiten de webmap een map van de '
            . 'gebruiker van de webserver met modus 0700 en zet $PRIVATE_DIR in het script op die map '
            . '(zie de hulptekst).',
        'As long as it is not, no replies go to visitors: make a folder outside the web folder, owned by '
            . 'the user of the web server with mode 0700, and set $PRIVATE_DIR in the script to it '
            . '(see the help text).'
    ],
    reason_missing => ['de map of een map erboven bestaat niet', 'it or a folder above it does not exist'],
    reason_cannot_create => ['het script kan de map niet maken', 'the script cannot make it'],
    reason_not_a_folder => ['het is geen map', 'it is not a folder'],
    reason_link => ['het is een symbolische link', 'it is a symbolic link'],
    reason_other_owner => ['de map is van een andere gebruiker', 'it belongs to another user'],
    reason_not_writable => ['het script kan er niet in schrijven', 'the script cannot write in it'],
    reason_no_key => [
        'de sleutel van het script kan er niet worden gemaakt of gelezen',
        'the script\'s key cannot be made or read there'
    ],
    reason_unsafe_file => [
        'er staat een bestand of map in die het script niet zelf heeft gemaakt',
        'it holds a file or folder the script did not make itself'
    ],
    copy_title => ['Het formulier om te kopiëren', 'The form to copy'],
    copy_intro => [
        'Dit formulier als HTML, om in een eigen pagina te zetten:',
        'This form as HTML, to put into a page of your own:'
    ],
    copy_elsewhere => [
        'Staat die pagina op een andere site dan het script, zet dan het adres van die site (zoals '
            . 'https://www.uwsite.nl) in $ALLOWED_ORIGINS in het script.',
        'When that page is on another site than the script, add the address of that site (such as '
            . 'https://www.yoursite.example) to $ALLOWED_ORIGINS in the script.'
    ],
    origin_refused => [
        'Dit formulier is verstuurd vanaf een pagina van %s, een site die het script niet kent. '
            . 'Er is niets verzonden. Voor de beheerder van de site: zet %s in $ALLOWED_ORIGINS in het script.',
        'This form was sent from a page of %s, a site the script does not know. Nothing was sent. '
            . 'For the owner of the site: add %s to $ALLOWED_ORIGINS in the script.'
    ],
    origin_unknown => [
        'Dit formulier is verstuurd vanaf een pagina zonder eigen adres, zoals een bestand op de eigen '
            . 'computer. Er is niets verzonden. Voor de beheerder van de site: zet het formulier in een '
            . 'pagina van de site.',
        'This form was sent from a page without an address of its own, such as a file on a computer. '
            . 'Nothing was sent. For the owner of the site: put the form into a page of the site.'
    ],
);

# The text for $key in the visitor's language, with @values for its %s.
sub text {
    my ($key, @values) = @_;
    my $text = $TEXT{$key}[language() eq 'en' ? 1 : 0];
    return @values ? sprintf($text, @values) : $text;
}

# A number with its thousands grouped as the visitor's language writes them.
sub grouped {
    my ($number) = @_;
    my $mark = language() eq 'en' ? q{,} : q{.};
    1 while $number =~ s/\A([0-9]+)([0-9]{3})/$1$mark$2/;
    return $number;
}
