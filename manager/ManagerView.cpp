/*
 * The manager's whole content: a header, a notice, a status box of install rows, folder and
 * refresh buttons, a divider, then either the uninstall controls or the finished view, with at
 * most one alert on top. Everything follows a single State value. Each change goes through
 * setState on the message thread, which stores it and calls updateContent. updateContent rebuilds
 * the status box when the refresh counter moved, sets visibility, sizes and lays out the children,
 * and brings the alert in line. An uninstall goes from the button to a confirmation alert;
 * uninstall then starts an UninstallRun, whose result arrives in complete and becomes the finished
 * view or a failure alert.
 */
#include "manager/ManagerView.h"

#include "manager/ManagerStyle.h"
#include "manager/ManagerTexts.h"
#include "platform/DesktopLauncher.h"

namespace hlc::manager
{
namespace
{
constexpr int headerSymbolWidth = 36;
constexpr int headerSymbolHeight = 32;
constexpr int smallIconSize = 16;

// Text width in the body font, rounded up, plus 12 on each side: a text measuring 100.3 gives 101
// + 24 = 125.
int buttonWidth (const juce::TextButton& button)
{
    return (int) std::ceil (style::body().getStringWidthFloat (button.getButtonText())) + 2 * style::buttonPadding;
}
} // namespace

// Children are added hidden. The closing updateContent builds the first status box, decides which
// children show and gives the view its size.
ManagerView::ManagerView (ManagerEnvironment env)
    : environment (std::move (env)),
      headerIcon (SymbolIcon::Symbol::waveform, style::accent),
      titleText (style::title2(), style::primaryText, false),
      versionText (style::body(), style::secondaryText, false),
      notice (style::body(), style::primaryText, true),
      vstButton (texts::openVst3Folder),
      auButton (texts::openAuFolder),
      refreshButton (texts::refresh),
      explanation (style::callout(), style::secondaryText, true),
      uninstallButton (texts::uninstallButton),
      busyText (style::body(), style::secondaryText, false),
      doneIcon (SymbolIcon::Symbol::checkmarkCircleFill, style::green),
      doneText (style::body(), style::green, false),
      noticeText (style::callout(), style::secondaryText, true),
      closeButton (texts::close)
{
    // Every child inherits this look and feel; the destructor detaches it again.
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);

    titleText.setText (texts::appTitle);
    versionText.setText (versionLine (environment.ownVersion));
    notice.setText (texts::pluginNotice);
    explanation.setText (texts::explanation);
    busyText.setText (texts::waitingForAdmin);
    doneText.setText (texts::uninstallDone);
    ManagerLookAndFeel::setDestructive (uninstallButton);

    for (auto* c : std::initializer_list<juce::Component*> { &headerIcon, &titleText, &versionText, &notice, &vstButton, &auButton,
                                                             &refreshButton, &explanation, &uninstallButton, &spinner, &busyText,
                                                             &doneIcon, &doneText, &noticeText, &closeButton })
        addChildComponent (c);

    // Each button's ID is its text, the same key findButton matches on.
    for (auto* button : { &vstButton, &auButton, &refreshButton, &uninstallButton, &closeButton })
        button->setComponentID (button->getButtonText());

    vstButton.onClick = [this] { openFolder (environment.layout.vst()); };
    auButton.onClick = [this] { openFolder (environment.layout.au()); };
    // Bumping the counter makes updateContent build a new status box, which tests every path
    // again.
    refreshButton.onClick = [this]
    {
        auto next = state;
        ++next.refresh;
        setState (next);
    };
    // Only opens the confirmation; the run itself starts from the alert's second choice.
    uninstallButton.onClick = [this]
    {
        if (state.busy)
            return;

        auto next = state;
        next.confirm = true;
        setState (next);
    };
    // quit may be left empty, in which case the button does nothing.
    closeButton.onClick = [this]
    {
        if (environment.quit)
            environment.quit();
    };

    updateContent();
}

ManagerView::~ManagerView()
{
    // Abandons a run still in progress and waits for its worker before anything it could call goes.
    run.reset();
    // The alerts go after the run: first the showing one, then the hidden one kept from the last
    // change.
    alert.reset();
    retiredAlert.reset();
    // Detaches the look and feel before the view's members, itself among them, are destroyed.
    setLookAndFeel (nullptr);
}

// An empty version gives the prefix followed by a dash.
juce::String ManagerView::versionLine (const juce::String& ownVersion)
{
    return texts::versionPrefix + (ownVersion.isEmpty() ? texts::noVersion : ownVersion);
}

// Forwards the script path and settings to UninstallRunner::invoke unchanged.
UninstallResult ManagerView::invoke (const juce::String& scriptPath, const UninstallSettings& settings)
{
    return UninstallRunner::invoke (scriptPath, settings);
}

void ManagerView::uninstall()
{
    // One run at a time: the button that leads here is disabled while one is in progress.
    if (state.busy || run != nullptr)
        return;

    // busy is set before the run starts, so the button is disabled and the spinner shows at once.
    auto next = state;
    next.busy = true;
    setState (next);

    // Without a resource folder, the script path stays empty.
    const auto scriptPath = environment.resourceFolder == juce::File()
                                ? juce::String()
                                : environment.resourceFolder.getChildFile (UninstallSettings::scriptName).getFullPathName();

    // complete ends in setState, which asserts the message thread, so the run must deliver its
    // result there.
    run = std::make_unique<UninstallRun> (scriptPath, environment.uninstall,
                                          [this] (UninstallResult result) { complete (std::move (result)); });
}

void ManagerView::complete (UninstallResult result)
{
    // Dropping the run first lets a later uninstall get past the check at its start.
    run.reset();

    auto next = state;
    next.busy = false;

    // On success: the finished view, a notice chosen from the run's message, and a bumped refresh
    // so the rows are tested again. On failure: the message is kept for the failure alert.
    if (result.success)
    {
        next.finished = true;
        next.cleanupNotice = UninstallRunner::chooseCleanupNotice (result.message);
        ++next.refresh;
    }
    else
    {
        next.error = result.message;
        next.failed = true;
    }

    setState (next);
}

// Only absolute paths go to the launcher; an empty or relative path is ignored.
void ManagerView::openFolder (const juce::String& path)
{
    // A folder that does not exist, or that nothing can open, is ignored without a word.
    if (juce::File::isAbsolutePath (path))
        DesktopLauncher::openFolder (juce::File (path));
}

void ManagerView::setState (const State& newState)
{
    // State is only ever read or changed on the message thread.
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    state = newState;
    updateContent();
}

// Returns null while no status box exists.
const StatusRow* ManagerView::findRow (const juce::String& id) const
{
    return statusBox != nullptr ? statusBox->findRow (id) : nullptr;
}

// The alert's buttons are searched first, so while an alert shows, its button wins over a view
// button with the same text.
juce::TextButton* ManagerView::findButton (const juce::String& text)
{
    if (alert != nullptr)
        if (auto* button = alert->getButton (text))
            return button;

    for (auto* button : { &vstButton, &auButton, &refreshButton, &uninstallButton, &closeButton })
        if (button->getButtonText() == text)
            return button;

    return nullptr;
}

void ManagerView::updateContent()
{
    if (builtRefresh != state.refresh || statusBox == nullptr)
    {
        // A new identity: the box and its rows are built again and every path is tested anew.
        if (statusBox != nullptr)
            removeChildComponent (statusBox.get());

        statusBox = std::make_unique<StatusBox> (environment.layout);
        addAndMakeVisible (*statusBox);
        builtRefresh = state.refresh;
    }

    // Header, notice and folder buttons show in every state.
    for (auto* c : std::initializer_list<juce::Component*> { &headerIcon, &titleText, &versionText, &notice, &vstButton, &auButton,
                                                             &refreshButton })
        c->setVisible (true);

    explanation.setVisible (! state.finished);
    uninstallButton.setVisible (! state.finished);
    // While busy, the button stays visible but disabled. The spinner and busy text show only while
    // busy and not finished.
    uninstallButton.setEnabled (! state.busy);
    spinner.setVisible (! state.finished && state.busy);
    busyText.setVisible (! state.finished && state.busy);

    doneIcon.setVisible (state.finished);
    doneText.setVisible (state.finished);
    noticeText.setText (state.cleanupNotice);
    // The cleanup notice shows only in the finished view, and only when it is not empty.
    noticeText.setVisible (state.finished && state.cleanupNotice.isNotEmpty());
    closeButton.setVisible (state.finished);

    // A measuring pass comes first. If the size changes, setSize calls resized, which places the
    // children; if it does not, nothing calls resized, so they are placed here.
    const int height = layOut (false);

    if (getWidth() != style::contentWidth || getHeight() != height)
        setSize (style::contentWidth, height);
    else
        layOut (true);

    // The alert is updated after sizing, so it gets the final bounds.
    updateAlert();
    repaint();
}

void ManagerView::updateAlert()
{
    // A pending confirmation wins over a failure; with neither, any showing alert is retired.
    const auto wanted = state.confirm ? AlertKind::confirmation : state.failed ? AlertKind::failure : AlertKind::none;

    // Nothing changes when the kind stays the same. The exception is a failure whose message
    // differs from the one shown, which is built again.
    if (wanted == alertKind && (wanted != AlertKind::failure || alert == nullptr || alert->getMessage() == state.error))
        return;

    // An alert closes from its own button's click: it is hidden now and deleted at the next change.
    retiredAlert = std::move (alert);

    if (retiredAlert != nullptr)
        retiredAlert->setVisible (false);

    alertKind = wanted;

    // Choice 0 is cancel and choice 1 the destructive confirm.
    if (wanted == AlertKind::confirmation)
    {
        alert = std::make_unique<ManagerAlert> (
            texts::confirmTitle, texts::confirmMessage,
            std::vector<ManagerAlert::Choice> { { texts::cancel, ManagerAlert::Role::cancel },
                                                { texts::confirmUninstall, ManagerAlert::Role::destructive } },
            [this] (int choice)
            {
                // Clearing confirm first retires this alert: it is hidden, not deleted, so the
                // handler can go on to start the run.
                auto next = state;
                next.confirm = false;
                setState (next);

                if (choice == 1)
                    uninstall();
            });
    }
    else if (wanted == AlertKind::failure)
    {
        // A single choice with the cancel role, so Escape and Return both close it.
        alert = std::make_unique<ManagerAlert> (
            texts::failureTitle, state.error, std::vector<ManagerAlert::Choice> { { texts::ok, ManagerAlert::Role::cancel } },
            [this] (int)
            {
                auto next = state;
                next.failed = false;
                setState (next);
            });
    }

    if (alert != nullptr)
    {
        // Added last, so it lies above every other child and covers the whole view.
        addAndMakeVisible (*alert);
        alert->setBounds (getLocalBounds());
    }
}

// With apply false, nothing moves and only the total height comes back. With apply true, the same
// positions are also set, so the two passes always agree.
int ManagerView::layOut (bool apply)
{
    const int x = style::outerInset;
    const int width = style::stackWidth;
    int y = style::outerInset;

    const auto place = [apply] (juce::Component& c, juce::Rectangle<int> bounds)
    {
        if (apply)
            c.setBounds (bounds);
    };

    // Header: the symbol, then the title over the version line, centred against each other.
    {
        const int titleHeight = titleText.getHeightForWidth (width);
        const int versionHeight = versionText.getHeightForWidth (width);
        const int textHeight = titleHeight + style::headerLineSpacing + versionHeight;
        // The row is as tall as the larger of the symbol and the text block, and each is centred
        // in it: a 46-pixel text block puts the 32-pixel symbol 7 pixels down.
        const int rowHeight = juce::jmax (headerSymbolHeight, textHeight);
        place (headerIcon, { x, y + (rowHeight - headerSymbolHeight) / 2, headerSymbolWidth, headerSymbolHeight });
        const int textX = x + headerSymbolWidth + style::rowSpacing;
        const int textY = y + (rowHeight - textHeight) / 2;
        place (titleText, { textX, textY, titleText.getSingleLineWidth(), titleHeight });
        place (versionText, { textX, textY + titleHeight + style::headerLineSpacing, versionText.getSingleLineWidth(), versionHeight });
        y += rowHeight + style::stackSpacing;
    }

    const int noticeHeight = notice.getHeightForWidth (width);
    place (notice, { x, y, width, noticeHeight });
    y += noticeHeight + style::stackSpacing;

    const int boxHeight = statusBox->getPreferredHeight();
    place (*statusBox, { x, y, width, boxHeight });
    y += boxHeight + style::stackSpacing;

    // The two folder buttons sit side by side on the left; refresh is right-aligned.
    place (vstButton, { x, y, buttonWidth (vstButton), style::buttonHeight });
    place (auButton, { x + buttonWidth (vstButton) + style::rowSpacing, y, buttonWidth (auButton), style::buttonHeight });
    place (refreshButton, { x + width - buttonWidth (refreshButton), y, buttonWidth (refreshButton), style::buttonHeight });
    y += style::buttonHeight + style::stackSpacing;

    // dividerY changes only in the placing pass, and paint draws the divider there.
    if (apply)
        dividerY = y;

    // Leaves room for the one-pixel divider and the spacing after it.
    y += 1 + style::stackSpacing;

    if (! state.finished)
    {
        const int explanationHeight = explanation.getHeightForWidth (width);
        place (explanation, { x, y, width, explanationHeight });
        y += explanationHeight + style::stackSpacing;

        const int uninstallWidth = buttonWidth (uninstallButton);
        place (uninstallButton, { x, y, uninstallWidth, style::buttonHeight });
        const int spinnerX = x + uninstallWidth + style::rowSpacing;
        // The spinner and busy text get their places whether they are shown or not.
        place (spinner, { spinnerX, y + (style::buttonHeight - smallIconSize) / 2, smallIconSize, smallIconSize });
        const int busyHeight = busyText.getHeightForWidth (width);
        place (busyText, { spinnerX + smallIconSize + style::rowSpacing, y + (style::buttonHeight - busyHeight) / 2,
                           busyText.getSingleLineWidth(), busyHeight });
        // The last row adds no spacing; only the outer inset follows.
        y += style::buttonHeight;
    }
    else
    {
        // The done row is as tall as the larger of the icon and the text, with the icon centred in
        // it.
        const int doneHeight = juce::jmax (smallIconSize, doneText.getHeightForWidth (width));
        place (doneIcon, { x, y + (doneHeight - smallIconSize) / 2, smallIconSize, smallIconSize });
        place (doneText, { x + smallIconSize + style::rowSpacing, y, doneText.getSingleLineWidth(), doneHeight });
        y += doneHeight + style::stackSpacing;

        // Matches the visibility rule: an empty notice takes no room.
        if (state.cleanupNotice.isNotEmpty())
        {
            const int h = noticeText.getHeightForWidth (width);
            place (noticeText, { x, y, width, h });
            y += h + style::stackSpacing;
        }

        place (closeButton, { x, y, buttonWidth (closeButton), style::buttonHeight });
        y += style::buttonHeight;
    }

    return y + style::outerInset;
}

void ManagerView::paint (juce::Graphics& g)
{
    // The divider is drawn at the position the last placing pass stored.
    g.fillAll (style::windowBackground);
    g.setColour (style::separator);
    g.fillRect (style::outerInset, dividerY, style::stackWidth, 1);
}

void ManagerView::resized()
{
    layOut (true);

    // The alert keeps covering the whole view at its new size.
    if (alert != nullptr)
        alert->setBounds (getLocalBounds());
}

} // namespace hlc::manager
