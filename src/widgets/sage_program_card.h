#pragma once

#include "widgets/components/card.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>
#include <tuple>

class QLabel;
class QPushButton;
class SageSection;

// The card of the Sage environment: the detected Sage 100 version and whether
// the matching Objets Métiers library is installed, with its installation.
// Its content follows its inputs; only the installation runs from here.
class SageProgramCard : public Card {
    Q_OBJECT
public:
    explicit SageProgramCard(std::function<void()> onRefresh, QWidget* parent = nullptr);

    void setInputs(const std::optional<QList<int>>& sageMajorVersions,
                   std::optional<int> objetsMetiersMajorVersion);
    bool isInstalling() const { return isInstalling_; }

private:
    void render();
    QWidget* buildSageContent();
    QWidget* buildObjetsContent();
    QCoro::Task<> installObjetsMetiers();

    std::function<void()> onRefresh_;
    std::optional<QList<int>> sageMajorVersions_;
    std::optional<int> objetsMetiersMajorVersion_;
    bool isInstalling_ = false;
    std::optional<std::tuple<std::optional<QList<int>>, std::optional<int>, bool>> rendered_;

    SageSection* sageSection_;
    SageSection* objetsSection_;
};
