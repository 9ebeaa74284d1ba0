// SPDX-License-Identifier: MIT
// The Dutch texts, in code page 437.
#include "texts/texts.h"

namespace spredix {

// The table is laid out by hand, as the screens show it:
// clang-format off
const Texts kDutchTexts = {
    .menu_title = "    RANDOM verdeling binnen een ruimte.",
    .menu_options = {
        "      -> 1 = willekeurige verdeling",
        "      -> 2 = gelijkmatige verdeling",
        "      -> 3 = omtrent SPREDIX",
        "      -> ENTER = Stoppen",
    },
    .menu_prompt = "      -> Keuze : ",
    .ask_nx = " -> Kies aantal x-posities (default=65, 10 tot 200) : ",
    .ask_ny = " -> Kies aantal y-posities (default=40, 5 tot 150) : ",
    .ask_fill_density = " -> Kies vuldichtheid (default=.25, 0+ tot 10) : ",
    .ask_min_distance = " -> Kies min. afstand (default=3, 1 tot Nx of Ny) : ",
    .overflow_message = ">>> Overflow >>> maximum dichtheid ##.## nemen",
    .random_title = "dichth=##.##,  ##### = ### X ### posities",
    .picture_key_prompt = "-> Toets...",
    .occupancy_title = "Vulstatistiek van de ##### posities (##### worpen)",
    .occupancy_line = "##.# percent ####  maal geselecteerd",
    .page_key_prompt = " -> Toets...",
    .status_template = "Plaatsen:##### /Afstand:## /Max.:##### /Bezet:#####",
    .vain_toss_counter = "Worp:###",
    .filling_announcement = "Opvullen...",
    .filling_counter = "Opvullen: ####",
    .field_key_prompt = "-> Toets...     ",
    .fill_title = "Vulstatistiek van de ##### bezettingen",
    .fill_labels = {
        "                 Aantal posities : ",
        "                gewenste afstand : ",
        "                  max. bezetting : ",
        "werkelijke bezetting door worpen : ",
        "         bezetting door opvullen : ",
        "        totaal bekomen bezetting : ",
        "             equivalente afstand : ",
    },
    .equivalent_distance_plain = true,
    .equivalent_distance_template = "",
    .stop = "STOP",
    .help_pages = {{
        {
            .header = "    RANDOM verdeling binnen een ruimte.        (1/3) -> Toets...",
            .body = {
                "Is een willekeurige verdeling van materie in de ruimte gelijkmatig?",
                "Is een gelijkmatige verdeling willekeurig?",
                "",
                "In dit programma maakt u kennis met twee soorten verdeling, beide",
                "kennelijk willekeurig.",
                "Onze ruimte in kwestie beslaat een veld van (x,y) posities, ",
                "aantal vooraf te bepalen. Elke worp (x,y) is volledig willekeurig.",
                "",
                "De eerste verdeling accepteert elke worp. Het gevolg is dat bepaalde",
                "posities meermaals bezet kunnen worden (wat met materie niet het geval is).",
                "Andere posities kunnen leeg blijven. Het resultaat kan nogal verschillen",
                "naargelang de verhouding tussen het aantal 'worpen' en het aantal beschikbare",
                "plaatsen. ",
                "",
                "De tweede verdeling accepteert slechts worpen die een gegeven afstand",
                "met de reeds bezette posities respecteren. Hier geen dubbele bezettingen:",
                "het is een deeltjeszwerm waar elk deeltje zegt: afstand houden!",
                "",
                "Met welke bezetting komt de spreiding van materie in de ruimte het best",
                "overeen? En moeten we dan al dat gezoek naar structuur in de massaverdeling",
                "in het heelal, met clusters en gaten, niet enigszins relativeren?",
            },
            .tune = "o2l6a>l12fedc+",
        },
        {
            .header = "    RANDOM verdeling binnen een ruimte.        (2/3) -> Toets...",
            .body = {
                "    1. Willekeurige verdeling.",
                "",
                "Neem een ruimte van N = Nx.Ny posities, gerangschikt volgens een",
                "x- en een y-richting (Nx en Ny plaatsen).",
                "Bezet plaatsen in deze ruimte met willekeurige worpen (x,y).",
                "Elke worp met gelijke kans.",
                "",
                "Doe N maal D worpen: D = vuldichtheid (verhouding tussen aantal",
                "worpen en aantal beschikbare plaatsen. Vraag u volgende zaken af:",
                "",
                " -> hoeveel percent plaatsen wordt 1, 2, 3... maal geselecteerd?",
                " -> hoeveel percent plaatsen wordt niet geselecteerd?",
                " -> vanaf ongeveer welke dichtheid D praktisch volledige vulling?",
                "",
                " Merk voor kleinere dichtheden pseudostructuren op in de vorm van",
                " clusters, voor grotere in de vorm van gaten: een random-verdeling",
                " betekent Niet een regelmatige spreiding! Overigens is dit een",
                " fractale eigenschap die geldt voor alle schalen waarin materie",
                " geacht wordt zich te kunnen verdelen: nevels, galaxie\x89n,",
                " clusters, superclusters,...",
            },
            .tune = "l6d",
        },
        {
            .header = "    RANDOM verdeling binnen een ruimte.        (3/3) -> Toets...",
            .body = {
                "    2. Gelijkmatige verdeling.",
                "",
                "Dezelfde ruimte van Nx.Ny = N posities. Alle worpen (x,y) eveneens",
                "willekeurig. Ditmaal echter aanvaarden we enkel bezetting van (x,y)",
                "indien de afstand tot alle vorige bezettingen niet onder een gekozen",
                "minimum ligt. Zoniet wordt de worp afgekeurd en een volgende worp gedaan.",
                "",
                "Zodra het aantal 'vergeefse' worpen voor een bezetting boven honderd",
                "uitkomt, is de bezettingsdichtheid al zo groot dat de kans op een",
                "willekeurige, maar 'goede' worp snel afneemt. In deze faze veranderen",
                "we van strategie. We lopen alle posities systematisch af en checken",
                "elkeen op bezetbaarheid. Op deze wijze bereiken we de maximum bezetting",
                "die -nog- mogelijk is na het random begin.",
                "",
                "Meestal bereiken we zo niet de maximaal mogelijke bezetting, gegeven",
                "de minimum afstand: die komt overeen met een regelmatige rooster-",
                "verdeling. Onze gelijkmatige verdeling behoudt dus toch een element",
                "van willekeurigheid. Een statistiekje vergelijkt de vereiste en ",
                "gerealiseerde afstand, en overeenkomstige aantallen bezettingen.",
            },
            .tune = "<l6a",
        },
    }},
    .batch = {
        .random_heading = "SPREDIX, veel runs: willekeurige verdeling",
        .homogeneous_heading = "SPREDIX, veel runs: gelijkmatige verdeling",
        .random_field = "Veld: {} x {} = {} posities, dichtheid {}, {} worpen",
        .capped = "(gevraagde dichtheid: {}; verlaagd tot hoogstens 32000 worpen)",
        .homogeneous_field = "Veld: {} x {} = {} posities, min. afstand {}, max. bezetting {}",
        .runs = "Runs: {}, eerste seed {} (run k heeft seed {} + k)",
        .runs_own_seeds = "Runs: {}, elk met een eigen seed, de laagste {}",
        .interrupted = "Onderbroken: de cijfers gelden voor de eerste {} van de {} runs.",
        .errors = "Runs gestopt door een fout (niet in de cijfers): {}",
        .error_seed = "  seed {}: {}",
        .wall_time = "Duur: {} s, {} threads",
        .share_columns = {"k", "gemidd. %", "st.afw.", "st.fout", "verwacht %", "afwijking"},
        .share_note = "aandeel(k): % posities k maal geselecteerd; verwacht: binomiaal; afwijking "
                      "in st.fout",
        .more_than = ">20",
        .fill_columns = {"gemidd.", "st.afw.", "min.", "max."},
        .fill_rows = {"bezetting door worpen", "door opvullen", "totale bezetting", "% van max. "
                                                                                    "bezetting",
                      "gedane worpen", "equivalente afstand"},
        .progress = "{} van {} runs, {} runs/s",
        .time_left = ", nog {} s",
        .share_chart_title = "Posities k maal geselecteerd: gemiddeld aandeel in {} runs",
        .share_chart_x = "k = aantal maal geselecteerd",
        .share_chart_y = "% posities",
        .share_chart_legend = {"gemiddeld aandeel", "\xF1 1 st.afw.", "verwacht (binomiaal)"},
        .fill_chart_title = "Totale bezetting in {} runs ({} x {}, min. afstand {})",
        .fill_chart_x = "totale bezetting",
        .fill_chart_y = "runs",
        .fill_chart_legend = {"door worpen", "door opvullen"},
        .wall_time_one_thread = "Duur: {} s, 1 thread",
        .threads_refused = "{} van de {} gevraagde threads konden starten ({}): de runs lopen op {}",
        .cells_heading = {"Tellingen in cellen van s x s posities, gelegd vanaf de hoek waar x en "
                          "y het kleinst zijn;",
                          "de stroken aan de verre randen die geen hele cel bevatten, tellen niet "
                          "mee."},
        .cells_columns = {"s", "cellen", "gemidd.", "variantie", "var./gem.", "st.fout", "toeval",
                          "afwijking"},
        .cells_tiling = "{} x {}",
        .cells_notes = {"var./gem.: gemidd. variantie / gemidd. telling; 1 bij toeval, onder 1 "
                        "regelmatig, "
                        "boven 1 geclusterd",
                        "toeval: exact, voor evenveel willekeurige worpen (herhaling toegestaan); "
                        "afwijking in st.fout",
                        "toeval: exact, voor evenveel bezettingen op willekeurige verschillende "
                        "posities; afwijking "
                        "in st.fout"},
        .pairs_heading = {"Paarcorrelatie g(r): de paren bezettingen op afstand r (de grootste "
                          "van |dx| en |dy|)",
                          "gedeeld door de paren verwacht bij toeval; 1 bij toeval, onder 1 te "
                          "weinig paren, boven 1 te "
                          "veel."},
        .pairs_columns = {"r", "paren", "toeval", "g(r)", "st.fout", "afwijking"},
        .pairs_note = "paren: gemiddeld per run; toeval: het exacte gemiddelde bij toeval; "
                      "afwijking van g(r) tot 1 in "
                      "st.fout",
        .random_scales_chart_title = "Over schalen: {} runs van {} x {}, dichtheid {}",
        .homogeneous_scales_chart_title = "Over schalen: {} runs van {} x {}, min. afstand {}",
        .cells_chart_x = "celzijde s",
        .cells_chart_y = "var./gem.",
        .pairs_chart_x = "afstand r",
        .pairs_chart_y = "g(r)",
        .scales_chart_legend = {"gemiddeld", "\xF1 1 st.fout", "toeval"},
    },
    .command_line = {
        .usage = "Gebruik: {} [opties]",
        .summary = "Een lesprogramma over toeval en de verdeling van materie in de ruimte.",
        .kind = "{}, {}.",
        .dutch_texts = "Nederlandse teksten",
        .english_texts = "Engelse teksten",
        .checked_build = "gecontroleerde build",
        .fast_build = "snelle build (zonder controle op overloop en indices)",
        .no_options = "Zonder opties loopt het programma in zijn venster.",
        .options_heading = "Opties (elk hoogstens eens; --naam WAARDE of --naam=WAARDE):",
        .options = {
            .text_value = "TEKST",
            .file_value = "BESTAND",
            .directory_value = "MAP",
            .help = "toon deze tekst en stop",
            .version = "toon de versie, het copyright en de licenties en stop",
            .headless = "geen venster, geen geluid, een virtuele klok: deuntjes en getimede "
                        "wachttijden duren niet",
            .seed = "start de toevalsbron met N ({} tot en met {}) in plaats van met de klok (veel runs: in plaats van met willekeurige bits van het systeem)",
            .scale = "het beeld in het venster: alleen hele factoren, of zo groot als past (fit, "
                     "de standaard)",
            .keys = "typ de toetsen van het toetsenscript TEKST",
            .keys_file = "typ de toetsen van het toetsenscript in BESTAND (niet met --keys)",
            .dump_text = "schrijf aan het eind de tekstlaag naar BESTAND (30 regels, UTF-8)",
            .dump_colours = "schrijf aan het eind de kleur van elke tekstcel naar BESTAND",
            .dump_screen = "schrijf aan het eind het scherm naar BESTAND als PNG-afbeelding",
            .snap_dir = "waar <snap NAAM> NAAM.txt, NAAM.colours en NAAM.png schrijft",
            .log = "schrijf deuntjes, wachttijden, fouten en het einde naar BESTAND als "
                   "JSON-regels",
            .runs = "veel runs: N runs ({} tot en met {}) zonder scherm, een samenvatting op "
                    "stdout",
            .choice = "veel runs: 1 willekeurige verdeling, 2 gelijkmatige verdeling",
            .nx = "veel runs: x-posities ({} tot en met {}, standaard {})",
            .ny = "veel runs: y-posities ({} tot en met {}, standaard {})",
            .density = "veel runs, keuze 1: vuldichtheid (boven 0, hoogstens {}, standaard {})",
            .distance = "veel runs, keuze 2: minimale afstand ({} tot en met de kleinste van NX en "
                        "NY, standaard {})",
            .jobs = "veel runs: threads (standaard: de kernen waarop het programma mag lopen)",
            .csv = "veel runs: een regel per run naar BESTAND (CSV)",
            .plot = "veel runs: een grafiek naar BESTAND (BMP als BESTAND op .bmp eindigt, anders "
                    "PNG)",
            .plot_bmp_only = "veel runs: een grafiek naar BESTAND (BMP; BESTAND moet op .bmp "
                             "eindigen)",
            .scales = "veel runs: de cijfers over de schalen heen in de samenvatting en de CSV",
            .plot_scales = "veel runs: de grafiek over de schalen heen naar BESTAND (als --plot)",
        },
        .options_note = "BESTAND \"-\" is de standaarduitvoer (bij --keys-file de "
                        "standaardinvoer).",
        .batch_heading = "Veel runs:",
        .batch_note = "Ctrl+C of SIGTERM stopt een reeks runs (net als SIGHUP en SIGQUIT) na de "
                      "runs die bezig zijn: de samenvatting, de CSV en de grafiek gelden voor de "
                      "gedane runs, en het programma eindigt met afsluitcode {}.",
        .key_script_heading = "Toetsenscripts (UTF-8):",
        .key_script = {{
            {"een teken", "typt zichzelf: elk teken van codetabel 437, de spatie inbegrepen"},
            {"<Enter> <Esc> <Backspace> <Tab> <Space>", "deze toetsen; <lt> typt \"<\""},
            {"<Up> <Down> <Left> <Right> <Home> <End> <Ins> <Del> <PgUp> <PgDn>",
             "deze toetsen; ook <F1> tot en met <F12>"},
            {"<Shift> <Ctrl> <Alt>", "de toets alleen"},
            {"<Ctrl+Break> <Ctrl+NumLock>", "Break (het verslag *Break*) en pauze"},
            {"<Close>", "het venster gesloten: de run eindigt waar hij is"},
        }},
        .key_script_wait = {"<wait S>", "typ de volgende toets S seconden (0 tot en met {}, bv. "
                                        "0.5) na de vorige"},
        .key_script_snap = {"<snap NAAM>", "neem een momentopname zodra het programma weer op een "
                                           "toets wacht (NAAM: 1 tot en met {} letters, cijfers, "
                                           "\"_\" of \"-\")"},
        .key_script_hold = {"<hold TOETS S>", "TOETS (een teken of de naam van een toets) S "
                                              "seconden (0 tot en met {}) ingedrukt gehouden: "
                                              "eenmaal getypt, dan {} keer per seconde herhaald"},
        .key_script_note = "Regeleinden in een toetsenbestand tellen niet (gebruik <Enter>); een "
                           "tab is een fout (gebruik <Tab>).",
        .window_keys_heading = "Toetsen in het venster:",
        .window_keys = {{
            {"F11 of Alt+Enter", "volledig scherm aan/uit"},
            {"F10", "het beeld zo groot als past, of alleen in hele factoren"},
            {"Shift, Ctrl of Alt alleen", "een toetsaanslag, geteld bij het loslaten als er geen "
                                          "andere toets tussen kwam (dus Alt+Enter, Alt+Tab of een "
                                          "hoofdletter tellen nooit ook)"},
            {"Ctrl+Break (Ctrl+Pause), Ctrl+ScrollLock of Ctrl+C",
             "stop het programma met het verslag *Break*"},
            {"Pause of Ctrl+NumLock", "pauzeer tot de volgende toets (die niet bewaard wordt)"},
            {"het venster sluiten (Alt+F4 bij de meeste vensterbeheerders)", "stopt het programma"},
        }},
        .environment_heading = "Omgeving:",
        .environment = {{
            {"DISPLAY, WAYLAND_DISPLAY", "het bureaublad waarop het venster opent (X11, tenzij "
                                         "WAYLAND_DISPLAY gezet is)"},
            {"SDL_VIDEODRIVER", "het venstersysteem dat in plaats daarvan dient: x11 of wayland"},
            {"SDL_RENDER_DRIVER", "hoe het beeld getekend wordt (standaard: software; opengl voor "
                                  "OpenGL)"},
            {"SDL_AUDIODRIVER", "de geluidsuitvoer (bv. pipewire, pulseaudio, alsa; dummy voor "
                                "geen)"},
            {"TZ", "de tijdzone van de klok die de toevalsbron start zonder --seed"},
        }},
        .bugs = "Meld fouten bij <{}>.",
        .exit_codes_heading = "Afsluitcodes:",
        .exit_codes = {
            .normal = "normaal einde",
            .usage = "foute optie of waarde, een bestand dat niet gelezen of geschreven kan "
                     "worden (ook de standaarduitvoer), of twee opties die hetzelfde bestand noemen",
            .script_exhausted = "run zonder venster: het toetsenscript was op terwijl het "
                                "programma wachtte",
            .break_report = "Ctrl+Break (verslag *Break*), of veel runs of een run zonder "
                            "venster gestopt door Ctrl+C, SIGTERM, SIGHUP of SIGQUIT",
        },
        .licence = "Licentie MIT: <https://opensource.org/licenses/MIT>.",
        .font = "Lettertype: Terminus Font, {}, OFL-1.1.",
        .free_software = "Dit is vrije software: u mag ze veranderen en verder verspreiden.",
        .no_warranty = "Er is GEEN GARANTIE, voor zover de wet dat toestaat.",
        .errors = {
            .expected = "{}: verwacht {}, gekregen {}",
            .whole_number = "een geheel getal van {} tot en met {}",
            .positive_real = "een getal boven 0 en hoogstens {}",
            .scale_mode = "whole of fit",
            .text = "een tekst",
            .file_name = "een bestandsnaam",
            .directory = "een map",
            .missing_value = "{}: waarde ontbreekt",
            .given_twice = "{}: meer dan eens gegeven",
            .not_together = "{} en {} gaan niet samen",
            .takes_no_value = "{}: neemt geen waarde",
            .unknown_option = "onbekende optie {} (zie --help)",
            .unexpected_argument = "onverwacht argument {} (zie --help)",
            .only_with = "{}: alleen met {}",
            .runs_needs_choice = "--runs: vraagt --choice 1 of --choice 2",
            .distance_beyond = "{}: verwacht een geheel getal van {} tot en met {} (de kleinste "
                               "van NX en NY), gekregen {}",
            .bmp_only = "{}: deze build schrijft alleen BMP-grafieken (een naam op \".bmp\"), "
                        "gekregen {}",
            .same_file = "{} en {} noemen hetzelfde bestand {}: elke uitvoer vraagt een eigen "
                         "bestand",
            .standard_output = "de standaarduitvoer",
            .no_window = "deze build heeft geen venster; start het programma met --headless",
            .window_failed = "kan geen venster openen ({}); gebruik --headless voor een run "
                             "zonder venster",
        },
    },
    .sums_faults = {
        .line = "{}: {}:{}: {}",
        .expected = "hier hoort een regel \"{}\"",
        .fields = "een regel \"{}\" met te weinig of te veel woorden, of een spatie op de verkeerde plaats",
        .number = "een getal in de regel \"{}\" is misvormd of buiten zijn bereik",
        .count = "een aantal in de regel \"{}\" klopt niet met de runs van het blok",
        .sums = "de sommen in de regel \"{}\" gaan verder dan de runs kunnen maken",
        .unclosed = "het blok eindigt hier zonder zijn regel \"{}\" (het bestand afgebroken?)",
        .closing = "het aantal regels of de controlesom van de regel \"{}\" klopt niet met het blok",
        .seeds = "een seed op de verkeerde plaats: de blokken volgen elkaar seed na seed",
        .parameters = "de sommen van andere parameters dan die van deze reeks runs",
        .first_seed = "het eerste blok begint niet bij de eerste seed van de reeks runs",
        .too_many_runs = "de blokken bevatten meer runs dan de reeks runs",
        .overflow = "de sommen van de blokken lopen over bij het samenvoegen",
    },
};
// clang-format on

}  // namespace spredix
