/*
 * Builds the installation status box. Each StatusRow tests its item once in its constructor and
 * picks a green filled check or a grey minus. StatusBox makes one row per item from
 * makeStatusItems, stacks the rows under a heading and paints a rounded background.
 * getPreferredHeight and resized add the same inset, spacing and row heights, so the two must
 * change together.
 */
#include "manager/StatusBox.h"

#include "manager/ManagerStyle.h"
#include "manager/ManagerTexts.h"

#include <cmath>

namespace hlc::manager
{
namespace
{
constexpr int rowIconSize = 16;
}

StatusRow::StatusRow (const StatusItem& rowItem)
    : item (rowItem),
      status (testItem (rowItem)),
      icon (status.present ? SymbolIcon::Symbol::checkmarkCircleFill : SymbolIcon::Symbol::minusCircle,
            status.present ? style::green : style::secondaryText),
      title (style::body(), style::primaryText, false),
      statusText (style::caption(), style::secondaryText, false)
{
    setComponentID (item.id);
    // Neither the row nor its children take clicks.
    setInterceptsMouseClicks (false, false);
    title.setText (item.title);
    statusText.setText (status.text);
    addAndMakeVisible (icon);
    addAndMakeVisible (title);
    addAndMakeVisible (statusText);
}

int StatusRow::getPreferredHeight() const
{
    // Titles do not wrap, so a very wide measuring width yields one line's height. A row is never
    // shorter than its 16-pixel icon.
    return juce::jmax (rowIconSize, title.getHeightForWidth (10000));
}

void StatusRow::resized()
{
    auto area = getLocalBounds();
    icon.setBounds (area.removeFromLeft (rowIconSize).withSizeKeepingCentre (rowIconSize, rowIconSize));
    area.removeFromLeft (style::rowSpacing);

    // The status text gets its single-line width, capped at half the space left after the icon,
    // and the title takes the rest. With 300 left and a 200-wide status, the status gets 150.
    const int statusWidth = juce::jmin (area.getWidth() / 2, statusText.getSingleLineWidth());
    statusText.setBounds (area.removeFromRight (statusWidth));
    area.removeFromRight (style::rowSpacing);
    title.setBounds (area);
}

StatusBox::StatusBox (const InstallLayout& layout) : heading (style::headline(), style::primaryText, false)
{
    setComponentID ("statusBox");
    heading.setText (texts::statusHeading);
    addAndMakeVisible (heading);

    // rows owns each new row, and add returns the pointer so the row is shown at once.
    for (const auto& item : makeStatusItems (layout))
        addAndMakeVisible (rows.add (new StatusRow (item)));
}

int StatusBox::getPreferredHeight() const
{
    int height = style::boxInset * 2 + heading.getHeightForWidth (10000);

    for (auto* row : rows)
        height += style::boxSpacing + row->getPreferredHeight();

    return height;
}

const StatusRow* StatusBox::findRow (const juce::String& id) const
{
    for (auto* row : rows)
        if (row->getItem().id == id)
            return row;

    return nullptr;
}

void StatusBox::paint (juce::Graphics& g)
{
    g.setColour (style::controlBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), style::boxCornerRadius);
}

void StatusBox::resized()
{
    auto area = getLocalBounds().reduced (style::boxInset);
    heading.setBounds (area.removeFromTop (heading.getHeightForWidth (area.getWidth())));

    for (auto* row : rows)
    {
        area.removeFromTop (style::boxSpacing);
        // Rows are stacked in item order, each at its preferred height.
        row->setBounds (area.removeFromTop (row->getPreferredHeight()));
    }
}

} // namespace hlc::manager
