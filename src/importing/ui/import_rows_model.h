#pragma once

#include "importing/import_plan.h"

#include <QAbstractTableModel>

// The rows of a file being imported as a grid, each with its check box in the first column.
// Statement rows: 日付, 摘要, 入金, 出金, 相手勘定 (editable), 状態. Journal CSV entries: 日付,
// 摘要, 借方, 貸方, 金額, 状態.
class ImportRowsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        DATE,
        DESCRIPTION,
        IN_OR_DEBIT,
        OUT_OR_CREDIT,
        COUNTER_OR_AMOUNT,
        STATE,
        COLUMNS
    };

    explicit ImportRowsModel(QObject* parent = nullptr);

    // A plan for rows read afresh: the grid starts again.
    void set_plan(importing::ImportPlan plan);
    // A later step of the same planning: the rows shown are kept where the new plan starts with
    // the same lines, rows it adds are inserted, and every row is told it changed.
    void update_plan(importing::ImportPlan plan);
    // No rows; the choices made wait in the empty plan for the next one.
    void clear(const std::vector<importing::RowChoice>& choices = {});
    const importing::ImportPlan& plan() const { return plan_; }
    bool has_plan() const { return has_plan_; }
    // Proposes the rule's account on the rows it matches that were not chosen by hand.
    void apply_rule(const importing::ImportRule& rule);
    // The counter account of several statement rows at once, as if chosen on each.
    void set_counter(const std::vector<std::size_t>& rows, const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  Q_SIGNALS:
    // A check or a counter account changed: the counts may have.
    void rows_changed();

  private:
    QString text(std::size_t row, int column) const;
    void row_changed(std::size_t row);

    importing::ImportPlan plan_;
    bool has_plan_ = false;
};
