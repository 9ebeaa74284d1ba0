// SPDX-License-Identifier: MIT
// The "many runs" panel's texts, in English and Dutch.
export const BATCH_LABELS = {
  en: {
    open: "many runs",
    close: "close",
    title: "Many runs",
    intro: "The program chosen above makes many runs of one choice at once, without a screen, and sums " +
           "them up; the program on the screen keeps running meanwhile.",
    runs: "runs (1 to 1000000)",
    choice: "choice",
    choice1: "1: random distribution",
    choice2: "2: homogeneous distribution",
    nx: "Nx, x-positions (10 to 200)",
    ny: "Ny, y-positions (5 to 150)",
    density: "fill density (above 0, at most 10)",
    distance: "min. distance (1 to the smaller of Nx and Ny)",
    seed: "first seed (0 to 4294967295; empty: the page picks one)",
    csv: "also a CSV file with a row for every run",
    start: "run",
    cancel: "stop",
    running: (program) => `${program} running\u2026`,
    progress: (done, runs, left) => `${done} of ${runs} runs` + (left === null ? "" : `, ${left} left`),
    progressName: "runs done",
    done: (program, seconds) => `${program}: done in ${seconds} s`,
    stopped: (done, runs) => `stopped: the summary covers ${done} of the ${runs} runs`,
    stoppedEarly: "stopped",
    earlier: "The result of the batch before, until this one is done:",
    downloadCsv: "CSV file",
    downloadPng: "chart (PNG)",
    downloadScalesPng: "chart across scales (PNG)",
    downloads: "Save:",
    failed: "the runs did not start",
    noWorker: "Many runs need the served page (tools/web.sh serve): this browser cannot start them from this file.",
    chart: (runs, choice) => choice === "1"
      ? `Chart of ${runs} runs of choice 1: the mean share of the positions selected k times, for k from 0 ` +
        "to 20, with bars of plus and minus 1 standard deviation, and the binomial expectation marked."
      : `Chart of ${runs} runs of choice 2: a histogram of the total occupancy, each bar split into the ` +
        "occupancy by tossing (white) and by filling in (cyan).",
    scales: "scales: counts in cells and pair correlation",
    scalesChart: (runs, choice) =>
      `Chart across scales of ${runs} runs of choice ${choice}: at the left, for each cell side from 1 to 32 ` +
      "with four whole cells or more, the variance of the counts in cells over their mean; at the right, for " +
      "each distance up to 20, the pair correlation; each mean a bar with plus and minus 1 standard error, " +
      "the value at random a red line.",
  },
  nl: {
    open: "veel runs",
    close: "sluiten",
    title: "Veel runs",
    intro: "Het programma dat hierboven gekozen is, doet in één keer veel runs van één keuze, zonder " +
           "scherm, en vat ze samen; het programma op het scherm loopt intussen door.",
    runs: "runs (1 tot 1000000)",
    choice: "keuze",
    choice1: "1: willekeurige verdeling",
    choice2: "2: gelijkmatige verdeling",
    nx: "Nx, x-posities (10 tot 200)",
    ny: "Ny, y-posities (5 tot 150)",
    density: "vuldichtheid (boven 0, hoogstens 10)",
    distance: "min. afstand (1 tot de kleinste van Nx en Ny)",
    seed: "eerste seed (0 tot 4294967295; leeg: de pagina kiest er een)",
    csv: "ook een CSV-bestand met een regel voor elke run",
    start: "starten",
    cancel: "stoppen",
    running: (program) => `${program} loopt\u2026`,
    progress: (done, runs, left) => `${done} van ${runs} runs` + (left === null ? "" : `, nog ${left}`),
    progressName: "runs klaar",
    done: (program, seconds) => `${program}: klaar in ${seconds} s`,
    stopped: (done, runs) => `gestopt: de samenvatting geldt voor ${done} van de ${runs} runs`,
    stoppedEarly: "gestopt",
    earlier: "Het resultaat van de vorige reeks, tot deze klaar is:",
    downloadCsv: "CSV-bestand",
    downloadPng: "grafiek (PNG)",
    downloadScalesPng: "grafiek over schalen (PNG)",
    downloads: "Opslaan:",
    failed: "de runs zijn niet gestart",
    noWorker: "Veel runs hebben de pagina van een server nodig (tools/web.sh serve): deze browser kan ze " +
              "niet vanuit dit bestand starten.",
    chart: (runs, choice) => choice === "1"
      ? `Grafiek van ${runs} runs van keuze 1: het gemiddelde aandeel van de posities die k maal ` +
        "geselecteerd zijn, voor k van 0 tot 20, met staafjes van plus en min 1 standaardafwijking, en de " +
        "binomiale verwachting gemarkeerd."
      : `Grafiek van ${runs} runs van keuze 2: een histogram van de totale bezetting, elke staaf verdeeld in ` +
        "de bezetting door worpen (wit) en door opvullen (cyaan).",
    scales: "schalen: tellingen in cellen en paarcorrelatie",
    scalesChart: (runs, choice) =>
      `Grafiek over schalen van ${runs} runs van keuze ${choice}: links, voor elke celzijde van 1 tot 32 met ` +
      "vier of meer hele cellen, de variantie van de tellingen in cellen gedeeld door hun gemiddelde; rechts, " +
      "voor elke afstand tot 20, de paarcorrelatie; elk gemiddelde een staaf met plus en min 1 standaardfout, " +
      "de waarde bij toeval een rode lijn.",
  },
};

export const batchLabelsFor = (lang) => BATCH_LABELS[lang] || BATCH_LABELS.en;
