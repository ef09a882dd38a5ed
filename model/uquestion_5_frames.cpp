/*
 * Thin free functions that forward to TCodeFrame and TCodeFrames members, so the question model
 * and the questionnaire reach frames only through these declarations. FromColumn builds a frame
 * from a question row's column text. Add and Rekey keep the collection keyed by each frame's own
 * CFID.
 */
#include "uquestion_5_frames.h"

#include "codeframe_5.h"
#include "mvtext.h"

namespace qframes {

std::unique_ptr<TCodeFrame> FromColumn(int cfid, int qno, const QString &columnText)
{
    auto f = std::make_unique<TCodeFrame>(cfid);
    f->QNo = qno;
    const QString text = mv::Trim(columnText);
    const QString us(QChar(31));
    // Position 0 does not count: only a character 31 found after the first character makes it the
    // separator, and it is set before SetText so that the text is split by it rather than by line
    // breaks.
    if (text.indexOf(us) > 0)
        f->SetLineBreak(us);
    f->SetText(text);
    return f;
}

QString Text(const TCodeFrame &f)
{
    return f.Text();
}

int Id(const TCodeFrame &f)
{
    return f.CFID;
}

void SetQNo(TCodeFrame &f, int qno)
{
    f.QNo = qno;
}

void LoadItemOptions(TCodeFrame &f, TMVDataSet &itemOptions)
{
    f.LoadItemOptions(itemOptions);
}

void SaveItemOptions(TCodeFrame &f, TMVDataSet &itemOptions, int qno)
{
    f.SaveItemOptions(itemOptions, qno);
}

TCodeFrame *Find(const TCodeFrames &frames, int cfid)
{
    return frames.FindFrame(cfid);
}

void Add(TCodeFrames &frames, std::unique_ptr<TCodeFrame> f)
{
    // The key is read into a local before f is handed over, so the id never depends on the order
    // in which the call's arguments are evaluated.
    const int key = f->CFID;
    frames.Add(key, std::move(f));
}

std::vector<int> Ids(const TCodeFrames &frames)
{
    return frames.Keys();
}

int NewCFID(const TCodeFrames &frames)
{
    return frames.NewCFID();
}

void Rekey(TCodeFrames &frames, const std::vector<std::pair<int, int>> &moves)
{
    // An empty list of moves leaves the collection untouched and skips the call.
    if (!moves.empty())
        frames.Rekey(moves);
}

} // namespace qframes
