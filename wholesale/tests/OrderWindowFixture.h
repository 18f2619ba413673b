/*
 * Builds a complete environment for driving a bill window without a person at it: global settings,
 * a seeded database, a logged-in user and scripted answers to the drug picker. A test creates a
 * Store, calls pick to say which stock row is wanted, then types into cells; when the picker
 * opens, its hook reads that choice and presses OK or Cancel. Settings, user and hook are globals,
 * so a Store resets them when it goes.
 */
#pragma once
// What the order window tests and the take-over tests share: a store on the
// sale fixture's rows with stock, a user with every right, the drug picker
// answered by drug, batch and room, and the cell entry of a bill window.
#include "BillEntry.h"
#include "BillWindow.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "Login.h"
#include "OrderFixture.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>
#include <memory>

namespace OrderWindowFixture {

// Right n sits at index n - 1, so right 58 is character 57. RightIndex must already be that long;
// Store fills 100 characters.
inline void setRight(int n, bool on)
{
    gCurUser.RightIndex[n - 1] = on ? QLatin1Char('1') : QLatin1Char('0');
}

// Opens the cell's editor (Enter), puts the text in and commits it.
using BillEntry::enter;

inline void chooseClient(QComboBox *box, const QString &code)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(code + QLatin1Char('-'))) {
            box->setCurrentIndex(i);
            // Setting the index from code does not emit activated, so it is sent by hand for the
            // window to react as to a user's choice.
            emit box->activated(i);
            return;
        }
    box->setEditText(code);
}

struct Store {
    std::unique_ptr<TestStore> store;
    QString medi, batch, room;   // what the drug picker chooses

    Store()
    {
        gSysPara = SysParaInfo();
        gSysPara.ShopName = QStringLiteral("测试药房");
        gSysPara.BsSaleStockType = 3;
        store = std::make_unique<TestStore>();
        Connection &c = store->conn();
        SaleFixture::seed(c);
        SaleFixture::putStock(c, QStringLiteral("K01"), QStringLiteral("D001"), QStringLiteral("B0"), "30");
        SaleFixture::putStock(c, QStringLiteral("K01"), QStringLiteral("D003"), QStringLiteral("B1"), "5");
        SaleFixture::putStock(c, QStringLiteral("K02"), QStringLiteral("D003"), QStringLiteral("B1"), "2");
        SaleFixture::putStock(c, QStringLiteral("K01"), QStringLiteral("D003"), QStringLiteral("B2"), "1");
        SaleFixture::putStock(c, QStringLiteral("K02"), QStringLiteral("D005"), QString(), "3");
        gShopId = QStringLiteral("1000");
        gCurUser = LoginUser();
        gCurUser.UserID = QStringLiteral("0001");
        gCurUser.UserName = QStringLiteral("系统管理员");
        gCurUser.RightIndex = QString(100, QLatin1Char('1'));
        setRight(58, false);
        // The hook captures this and reads medi, batch and room when the picker opens, so pick
        // must run before the cell entry.
        frmSelHelpWord::onShown = [this](frmSelHelpWord &p) {
            for (int r = 1; r < p.Hflx->rows(); ++r) {
                if (p.Hflx->textMatrix(r, 1).trimmed() != medi)
                    continue;
                bool inRoom = room.isEmpty(), ofBatch = batch.isEmpty();
                for (int col = 0; col < p.Hflx->cols(); ++col) {
                    const QString t = p.Hflx->textMatrix(r, col).trimmed();
                    inRoom = inRoom || t.startsWith(room + QLatin1Char('-'));
                    // Column 1 holds the drug code and is left out of the batch match. With D003,
                    // B1 and K02 the K01 row fails on its room, and the K02 row is taken.
                    ofBatch = ofBatch || (col != 1 && t == batch);
                }
                if (!inRoom || !ofBatch)
                    continue;
                p.Hflx->setRow(r);
                p.cmdOK_Click();
                return;
            }
            p.cmdCancel_Click();
        };
    }
    ~Store()
    {
        frmSelHelpWord::onShown = nullptr;
        store.reset();
        gCurUser = LoginUser();
        gSysPara = SysParaInfo();
    }
    Connection &conn() { return store->conn(); }
    // Omitted arguments clear the earlier batch and room, which then match any row of the drug.
    void pick(const QString &m, const QString &b = QString(), const QString &r = QString())
    {
        medi = m;
        batch = b;
        room = r;
    }
};
}
