// What the RAR and zip extractors share over a run: which rows they take,
// the results of a member's step, the status line and the progress gauge;
// and the repaint rule, which the gzip and bzip2 copies use as well.
#ifndef PENDERLIN_EXTRACT_RUN_H
#define PENDERLIN_EXTRACT_RUN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/stopwatch.h>
#include <wx/string.h>

// Results of one member's step.
enum {
    ENTRY_SKIPPED = 1,        // not written; the reason is logged and the run goes on
    ENTRY_DONE = 0,           // written
    ENTRY_READ_FAILED = -1,   // RAR: the reader failed; nothing was created
    ENTRY_CANNOT_OPEN = -2,   // the destination cannot be opened for writing
    ENTRY_WRITE_FAILED = -3   // a write failed (logged): the run ends
};

// Entry numbers of the rows to extract, in display order: the selected
// rows, or every row when none is selected.
std::vector<size_t> EntriesToExtract();

// The "File error" box of a destination that cannot be opened.
void ShowFileErrorBox();

// Sets the least time between two repaints of a run, in milliseconds, and
// returns the one before. A bench makes it huge to time a run that repaints
// only at its end.
long SetExtractionRepaintInterval(long milliseconds);

// The repaint rule of a run, which holds up the event loop: the toolkit is
// let lay out and paint what changed when the least time between two
// repaints has passed.
class WindowRepaint {
public:
    bool Due() const;
    // Repaints now; user input waits until the run is over.
    void Now();
    void NowAndThen()
    {
        if (Due())
            Now();
    }

private:
    wxStopWatch m_since;
};

// One run over members: shows the gauge for its lifetime, keeps the status
// line and moves the gauge by the progress rule. The status line is written
// and the window repainted a few dozen times a second at most, and when the
// run ends: measuring and painting a text for each of thousands of small
// members would take longer than writing them.
class ExtractionProgress {
public:
    ExtractionProgress();
    ~ExtractionProgress();
    ExtractionProgress(const ExtractionProgress &) = delete;
    ExtractionProgress &operator=(const ExtractionProgress &) = delete;

    // Notes "Extracting: %s" for status field 0.
    void Status(const wxString &member);
    // Adds a member's size field to the bytes done, read as the list's byte
    // counts read it (ByteCount), and sets the gauge to their share of the
    // selected bytes (of all bytes when none are selected); with both
    // totals 0 the gauge stays.
    void Advance(int32_t size);
    // Writes the noted status line now: before a dialog, and at the end.
    void ShowStatus();
    // Writes the noted status line and repaints, when a repaint is due:
    // also while one large member is being written.
    void RepaintNowAndThen();

private:
    int64_t m_done;
    int m_percent;
    wxString m_status;
    bool m_statusNoted;
    WindowRepaint m_repaint;
};

#endif
