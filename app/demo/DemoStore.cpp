/*
 * Fills a database that has no drugs yet with connected sample data, all in one transaction, and
 * leaves one that has drugs alone. Constant tables hold the raw rows; a short-lived Seeder turns
 * them into inserts, drawing keys from the number server and deriving prices, codes and dates from
 * table positions and the current day. Its steps feed one another through its fields and the
 * database: units and makers serve the drugs, the drug list serves prices, stock and requisitions,
 * and stock serves the bills. Several steps pick drugs by position, so the order of the drug table
 * is part of the behaviour. The finger folder and the reader setting are touched only after the
 * commit.
 */
#include "DemoStore.h"
#include "AppPaths.h"
#include "DbError.h"
#include "DemoPharmacist.h"
#include "DemoRequisitions.h"
#include "DemoUtil.h"
#include "FormNoServer.h"
#include "Migrations.h"
#include "Money.h"
#include "ReturnBill.h"
#include "SaleBill.h"
#include "StockLedger.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

using namespace DemoUtil;

namespace {
struct ClassRow { const char *id; const char *name; };
// The id carries the tree: two digits per level, so 010101 lies under 0101, which lies under 01.
// Drugs point at the six-digit leaves, and a leading 01 also helps decide a drug's retail counter.
const ClassRow kClasses[] = {
    {"01", "西药"}, {"0101", "抗感染药"}, {"010101", "青霉素类"}, {"010102", "头孢菌素类"},
    {"010103", "大环内酯类"}, {"010104", "喹诺酮类"},
    {"0102", "解热镇痛药"}, {"010201", "解热镇痛抗炎药"},
    {"0103", "消化系统用药"}, {"010301", "抗酸及胃黏膜保护药"}, {"010302", "止泻及肠道菌群调节药"},
    {"0104", "心血管系统用药"}, {"010401", "抗高血压药"}, {"010402", "调血脂及抗血栓药"},
    {"0105", "呼吸系统用药"}, {"010501", "镇咳祛痰药"},
    {"0106", "维生素及矿物质"}, {"010601", "维生素及钙剂"},
    {"0107", "抗过敏药"}, {"010701", "抗组胺药"},
    {"0108", "内分泌用药"}, {"010801", "降血糖药"},
    {"02", "中成药"}, {"0201", "感冒咳嗽类"}, {"020101", "解表止咳"}, {"020102", "清热解毒"},
    {"0203", "补益调理类"}, {"020301", "补益剂"}, {"020302", "活血化瘀"}, {"020303", "消食导滞"},
    {"03", "外用药"}, {"0301", "皮肤及骨伤外用药"}, {"030101", "皮肤用药"}, {"030102", "贴膏剂"},
    {"0302", "五官科用药"}, {"030201", "眼科用药"},
    {"04", "医疗器械"}, {"0401", "医用耗材"}, {"040101", "敷料及防护用品"},
};

struct TypeRow { const char *id; const char *name; const char *code; };
// The ids are what the typeId of a drug row refers to; nothing here checks the match, so a new
// dosage form needs its row in this table first.
const TypeRow kTypes[] = {
    {"01", "片剂", "P"}, {"02", "胶囊剂", "J"}, {"03", "颗粒剂", "K"}, {"04", "口服溶液剂", "Y"},
    {"05", "丸剂", "W"}, {"06", "软膏剂", "R"}, {"07", "滴眼剂", "D"}, {"08", "贴膏剂", "T"},
    {"09", "糖浆剂", "S"}, {"10", "散剂", "A"}, {"11", "医用耗材", "H"},
};

struct UnitRow { const char *id; const char *name; };
// Names must be spelled exactly as in the packaging ladders, because rule() looks units up by name
// and throws when one is missing.
const UnitRow kUnits[] = {
    {"01", "片"}, {"02", "粒"}, {"03", "板"}, {"04", "盒"}, {"05", "瓶"}, {"06", "袋"}, {"07", "支"},
    {"08", "件"}, {"09", "包"}, {"10", "贴"}, {"11", "丸"}, {"12", "个"},
};

// Makers by kind: 0 chemical drugs, 1 Chinese patent medicines, 2 devices.
struct MakerRow { const char *name; const char *shortName; int kind; const char *barcodePart; };
// The position in this table matters: masterLists() stores the drawn ids in the same order and
// drugs() finds a maker's id by its index here. Each barcodePart has three digits, which the
// length of the barcode built in drugs() depends on.
const MakerRow kMakers[] = {
    {"华康制药有限公司", "HKZYYXGS", 0, "201"},   {"江南药业股份有限公司", "JNYYGFYXGS", 0, "202"},
    {"北辰制药厂", "BCZYC", 0, "203"},             {"长江生物制药有限公司", "CJSWZYYXGS", 0, "204"},
    {"恒泰康药业有限公司", "HTKYYYXGS", 0, "205"}, {"天元制药股份有限公司", "TYZYGFYXGS", 0, "206"},
    {"南华医药有限公司", "NHYYYXGS", 0, "207"},    {"济仁堂药业有限公司", "JRTYYYXGS", 1, "301"},
    {"松岭中药有限公司", "SLZYYXGS", 1, "302"},    {"同泰堂制药有限公司", "TTTZYYXGS", 1, "303"},
    {"安瑞医疗器械有限公司", "ARYLQXYXGS", 2, "401"}, {"康宁卫生材料有限公司", "KNWSCLYXGS", 2, "402"},
};

// A drug of the catalogue; each is made by two or three makers.
struct DrugRow {
    const char *name;
    const char *help;      // pinyin initials of the trade name
    const char *english;
    const char *spec;
    // Must be an id from kClasses. Together with kind it selects the counter: only a kind 0 drug
    // whose class starts with 01 goes to counter 1, so eye drops of kind 0 in class 03 go to
    // counter 2.
    const char *classId;
    const char *typeId;
    // Each number counts units of the level before it. In 片|板6|[盒]2|件100 a box is 2 strips of 6,
    // the 12 tablets of the spec, and a case is 100 boxes. The first level has no number, and the
    // bracketed unit is the one the price belongs to.
    const char *ladder;    // packaging rule, smallest level first, base in []
    const char *price;     // retail price of the base unit
    const char *cfLb;
    int saleType;          // 0 none, 1 class A, 2 class B medical insurance
    // Besides selecting the makers it sets the shelf life, the form of the approval number and,
    // with classId, the counter.
    int kind;              // maker kind
};
// Order matters here. The last 16 rows get two makers instead of three, and device rows must stay
// among them because only two device makers exist: a third variant would repeat the first maker.
// The very last drug is the one that runs short, while the first ones get agreed prices, branch
// prices and requisitions.
const DrugRow kDrugs[] = {
    {"阿莫西林胶囊", "AMXLJN", "Amoxicillin Capsules", "0.25g*24粒", "010101", "02", "粒|[盒]24|件200", "12.50", "一般处方药", 1, 0},
    {"阿莫西林克拉维酸钾片", "AMXLKLWSJP", "Amoxicillin and Clavulanate Potassium Tablets", "0.375g*12片", "010101", "01", "片|板6|[盒]2|件100", "26.80", "一般处方药", 2, 0},
    {"头孢氨苄胶囊", "TBABJN", "Cefalexin Capsules", "0.125g*24粒", "010102", "02", "粒|板12|[盒]2|件200", "9.60", "一般处方药", 1, 0},
    {"头孢克肟分散片", "TBKWFSP", "Cefixime Dispersible Tablets", "0.1g*6片", "010102", "01", "片|[盒]6|件300", "28.00", "一般处方药", 2, 0},
    {"头孢呋辛酯片", "TBFXZP", "Cefuroxime Axetil Tablets", "0.25g*12片", "010102", "01", "片|板6|[盒]2|件200", "32.50", "一般处方药", 2, 0},
    {"阿奇霉素片", "AQMSP", "Azithromycin Tablets", "0.25g*6片", "010103", "01", "片|[盒]6|件300", "19.50", "一般处方药", 1, 0},
    {"罗红霉素胶囊", "LHMSJN", "Roxithromycin Capsules", "0.15g*12粒", "010103", "02", "粒|[盒]12|件400", "14.00", "一般处方药", 1, 0},
    {"克拉霉素片", "KLMSP", "Clarithromycin Tablets", "0.25g*6片", "010103", "01", "片|[盒]6|件300", "22.00", "一般处方药", 2, 0},
    {"左氧氟沙星片", "ZYFSXP", "Levofloxacin Tablets", "0.5g*4片", "010104", "01", "片|[盒]4|件400", "18.90", "一般处方药", 1, 0},
    {"诺氟沙星胶囊", "NFSXJN", "Norfloxacin Capsules", "0.1g*24粒", "010104", "02", "粒|板12|[盒]2|件300", "6.50", "一般处方药", 1, 0},
    {"布洛芬缓释胶囊", "BLFHSJN", "Ibuprofen Sustained Release Capsules", "0.3g*20粒", "010201", "02", "粒|板10|[盒]2|件400", "15.80", "OTC甲", 1, 0},
    {"对乙酰氨基酚片", "DYXAJFP", "Paracetamol Tablets", "0.5g*12片", "010201", "01", "片|[盒]12|件500", "5.50", "OTC甲", 1, 0},
    {"阿司匹林肠溶片", "ASPLCRP", "Aspirin Enteric-coated Tablets", "100mg*30片", "010402", "01", "片|板10|[盒]3|件300", "16.50", "一般处方药", 1, 0},
    {"复方氨酚烷胺片", "FFAFWAP", "Compound Paracetamol and Amantadine Tablets", "12片", "010201", "01", "片|板6|[盒]2|件400", "9.80", "OTC甲", 0, 0},
    {"双氯芬酸钠缓释片", "SLFSNHSP", "Diclofenac Sodium Sustained Release Tablets", "75mg*10片", "010201", "01", "片|[盒]10|件400", "12.00", "一般处方药", 1, 0},
    {"奥美拉唑肠溶胶囊", "AMLZCRJN", "Omeprazole Enteric-coated Capsules", "20mg*14粒", "010301", "02", "粒|板7|[盒]2|件300", "18.00", "OTC甲", 1, 0},
    {"雷尼替丁胶囊", "LNTDJN", "Ranitidine Capsules", "0.15g*30粒", "010301", "02", "粒|板10|[盒]3|件300", "8.50", "OTC甲", 1, 0},
    {"铝碳酸镁咀嚼片", "LTSMJJP", "Hydrotalcite Chewable Tablets", "0.5g*20片", "010301", "01", "片|板10|[盒]2|件200", "21.00", "OTC乙", 2, 0},
    {"多潘立酮片", "DPLTP", "Domperidone Tablets", "10mg*30片", "010301", "01", "片|板10|[盒]3|件300", "17.50", "OTC甲", 1, 0},
    {"蒙脱石散", "MTSS", "Montmorillonite Powder", "3g*10袋", "010302", "10", "袋|[盒]10|件100", "13.80", "OTC甲", 1, 0},
    {"盐酸小檗碱片", "YSXBJP", "Berberine Hydrochloride Tablets", "0.1g*12片*10板", "010302", "01", "[片]|板12|盒10", "0.05", "OTC甲", 1, 0},
    {"双歧杆菌三联活菌胶囊", "SQGJSLHJJN", "Live Combined Bifidobacterium Capsules", "210mg*24粒", "010302", "02", "粒|板12|[盒]2|件200", "32.00", "OTC甲", 2, 0},
    {"硝苯地平缓释片", "XBDPHSP", "Nifedipine Sustained Release Tablets", "20mg*30片", "010401", "01", "片|板10|[盒]3|件300", "14.50", "一般处方药", 1, 0},
    {"苯磺酸氨氯地平片", "BHSALDPP", "Amlodipine Besylate Tablets", "5mg*7片", "010401", "01", "片|[盒]7|件400", "23.60", "一般处方药", 1, 0},
    {"卡托普利片", "KTPLP", "Captopril Tablets", "25mg*100片", "010401", "01", "片|[瓶]100|件200", "5.80", "一般处方药", 1, 0},
    {"厄贝沙坦片", "EBSTP", "Irbesartan Tablets", "0.15g*7片", "010401", "01", "片|[盒]7|件400", "26.00", "一般处方药", 2, 0},
    {"辛伐他汀片", "XFTTP", "Simvastatin Tablets", "20mg*7片", "010402", "01", "片|[盒]7|件400", "19.80", "一般处方药", 1, 0},
    {"阿托伐他汀钙片", "ATFTTGP", "Atorvastatin Calcium Tablets", "20mg*7片", "010402", "01", "片|[盒]7|件400", "38.50", "一般处方药", 2, 0},
    {"复方甘草片", "FFGCP", "Compound Liquorice Tablets", "100片", "010501", "01", "片|[瓶]100|件200", "6.00", "一般处方药", 1, 0},
    {"盐酸氨溴索片", "YSAXSP", "Ambroxol Hydrochloride Tablets", "30mg*20片", "010501", "01", "片|板10|[盒]2|件300", "12.80", "OTC甲", 1, 0},
    {"氢溴酸右美沙芬糖浆", "QXSYMSFTJ", "Dextromethorphan Hydrobromide Syrup", "100ml", "010501", "09", "[瓶]|件60", "16.00", "OTC甲", 2, 0},
    {"维生素C片", "WSSCP", "Vitamin C Tablets", "0.1g*100片", "010601", "01", "片|[瓶]100|件200", "3.50", "OTC乙", 0, 0},
    {"维生素B1片", "WSSB1P", "Vitamin B1 Tablets", "10mg*100片", "010601", "01", "片|[瓶]100|件200", "3.20", "OTC乙", 0, 0},
    {"复合维生素B片", "FHWSSBP", "Compound Vitamin B Tablets", "100片", "010601", "01", "片|[瓶]100|件200", "4.80", "OTC乙", 0, 0},
    {"葡萄糖酸钙口服溶液", "PTTSGKFRY", "Calcium Gluconate Oral Solution", "10ml*12支", "010601", "04", "支|[盒]12|件40", "22.00", "OTC乙", 0, 0},
    {"碳酸钙D3片", "TSGD3P", "Calcium Carbonate and Vitamin D3 Tablets", "600mg*60片", "010601", "01", "片|[瓶]60|件100", "48.00", "OTC乙", 0, 0},
    {"氯雷他定片", "LLTDP", "Loratadine Tablets", "10mg*6片", "010701", "01", "片|[盒]6|件500", "18.50", "OTC乙", 1, 0},
    {"盐酸西替利嗪片", "YSXTLQP", "Cetirizine Hydrochloride Tablets", "10mg*12片", "010701", "01", "片|[盒]12|件400", "22.00", "OTC乙", 2, 0},
    {"马来酸氯苯那敏片", "MLSLBNMP", "Chlorphenamine Maleate Tablets", "4mg*100片", "010701", "01", "片|[瓶]100|件300", "2.50", "OTC甲", 1, 0},
    {"盐酸二甲双胍片", "YSEJSGP", "Metformin Hydrochloride Tablets", "0.25g*48片", "010801", "01", "片|板12|[盒]4|件200", "9.90", "一般处方药", 1, 0},
    {"格列齐特缓释片", "GLQTHSP", "Gliclazide Modified Release Tablets", "30mg*30片", "010801", "01", "片|板10|[盒]3|件200", "32.00", "一般处方药", 2, 0},
    {"阿卡波糖片", "AKBTP", "Acarbose Tablets", "50mg*30片", "010801", "01", "片|板10|[盒]3|件200", "45.60", "一般处方药", 2, 0},
    {"感冒清热颗粒", "GMQRKL", "", "12g*10袋", "020101", "03", "袋|[盒]10|件50", "16.80", "OTC甲", 1, 1},
    {"板蓝根颗粒", "BLGKL", "", "10g*20袋", "020102", "03", "袋|[包]20|件60", "12.00", "OTC乙", 1, 1},
    {"连花清瘟胶囊", "LHQWJN", "", "0.35g*24粒", "020101", "02", "粒|板12|[盒]2|件240", "24.80", "OTC甲", 2, 1},
    {"双黄连口服液", "SHLKFY", "", "10ml*10支", "020102", "04", "支|[盒]10|件48", "19.80", "OTC甲", 1, 1},
    {"小柴胡颗粒", "XCHKL", "", "10g*10袋", "020101", "03", "袋|[盒]10|件60", "14.50", "OTC甲", 1, 1},
    {"蒲地蓝消炎片", "PDLXYP", "", "0.3g*48片", "020102", "01", "片|板12|[盒]4|件200", "23.00", "OTC甲", 2, 1},
    {"牛黄解毒片", "NHJDP", "", "24片", "020102", "01", "片|板12|[盒]2|件400", "3.80", "OTC甲", 1, 1},
    {"银翘解毒片", "YQJDP", "", "36片", "020101", "01", "片|板12|[盒]3|件300", "6.50", "OTC甲", 1, 1},
    {"藿香正气水", "HXZQS", "", "10ml*10支", "020101", "04", "支|[盒]10|件60", "9.50", "OTC甲", 1, 1},
    {"六味地黄丸", "LWDHW", "", "浓缩丸*200丸", "020301", "05", "[瓶]|件60", "18.00", "OTC甲", 1, 1},
    {"乌鸡白凤丸", "WJBFW", "", "9g*10丸", "020301", "05", "丸|[盒]10|件100", "28.00", "OTC甲", 0, 1},
    {"复方丹参片", "FFDSP", "", "0.32g*60片", "020302", "01", "片|[瓶]60|件200", "8.60", "OTC甲", 1, 1},
    {"速效救心丸", "SXJXW", "", "40mg*60丸*3瓶", "020302", "05", "丸|瓶60|[盒]3|件200", "35.00", "OTC甲", 1, 1},
    {"逍遥丸", "XYW", "", "200丸", "020301", "05", "[瓶]|件100", "15.00", "OTC甲", 1, 1},
    {"健胃消食片", "JWXSP", "", "0.8g*32片", "020303", "01", "片|板8|[盒]4|件200", "12.80", "OTC乙", 0, 1},
    {"保和丸", "BHW", "", "6g*10袋", "020303", "05", "袋|[盒]10|件100", "10.50", "OTC甲", 1, 1},
    {"川贝枇杷膏", "CBPPG", "", "150ml", "020101", "09", "[瓶]|件40", "26.00", "OTC乙", 0, 1},
    {"急支糖浆", "JZTJ", "", "200ml", "020101", "09", "[瓶]|件40", "19.80", "OTC甲", 1, 1},
    {"红霉素软膏", "HMSRG", "Erythromycin Ointment", "1%*10g", "030101", "06", "[支]|件400", "3.50", "OTC甲", 1, 0},
    {"莫匹罗星软膏", "MPLXRG", "Mupirocin Ointment", "2%*5g", "030101", "06", "[支]|件400", "19.50", "OTC甲", 2, 0},
    {"曲安奈德益康唑乳膏", "QANDYKZRG", "Triamcinolone Acetonide and Econazole Cream", "15g", "030101", "06", "[支]|件300", "16.80", "OTC乙", 2, 0},
    {"麝香壮骨膏", "SXZGG", "", "7cm*10cm*10贴", "030102", "08", "贴|[盒]10|件100", "9.80", "OTC乙", 0, 1},
    {"伤湿止痛膏", "SSZTG", "", "7cm*10cm*10贴", "030102", "08", "贴|[盒]10|件100", "6.50", "OTC乙", 0, 1},
    {"氧氟沙星滴眼液", "YFSXDYY", "Ofloxacin Eye Drops", "5ml:15mg", "030201", "07", "[支]|件400", "5.80", "OTC甲", 1, 0},
    {"玻璃酸钠滴眼液", "BLSNDYY", "Sodium Hyaluronate Eye Drops", "5ml:5mg", "030201", "07", "[支]|件200", "36.00", "一般处方药", 2, 0},
    {"萘敏维滴眼液", "NMWDYY", "Naphazoline, Chlorphenamine and Vitamin B12 Eye Drops", "10ml", "030201", "07", "[支]|件300", "12.50", "OTC乙", 0, 0},
    {"医用外科口罩", "YYWKKZ", "", "17.5cm*9.5cm*10只", "040101", "11", "个|[包]10|件100", "8.00", "OTC乙", 0, 2},
    {"医用棉签", "YYMQ", "", "10cm*50支", "040101", "11", "[包]|件200", "2.50", "OTC乙", 0, 2},
    {"创可贴", "CKT", "", "7.2cm*1.9cm*100片", "040101", "11", "片|[盒]100|件60", "12.00", "OTC乙", 0, 2},
    {"医用纱布块", "YYSBK", "", "7.5cm*7.5cm*10片", "040101", "11", "[包]|件200", "4.50", "OTC乙", 0, 2},
};

// Warehouses: code, name, type (0 retail, 1 wholesale, 2 storage, 3 gift).
// The counters have one-character codes: the in-store code begins with the
// counter code followed by the sales-level digit.
struct StockRow { const char *id; const char *name; int type; const char *memo; };
// The codes are used as literals elsewhere: drugs() chooses "1" or "2" as the counter, stock()
// fills "3", "4" and "5", and clientBills() sells from "3". Changing a code here means changing it
// there too.
const StockRow kStocks[] = {
    {"1", "零售一柜(西药)", 0, "前台西药柜"}, {"2", "零售二柜(中成药)", 0, "前台中成药及外用药柜"},
    {"3", "批发库", 1, "批发出库"},            {"4", "中心药库", 2, "阴凉库,温度不超过20℃"},
    {"5", "赠品库", 3, "促销赠品"},
};

struct SupplierRow {
    const char *name; const char *help; const char *area; const char *linkman; const char *tel;
    const char *address; const char *type;
};
// Salesmen refer to these rows by index, and the first row becomes the supplier with agreed
// purchase prices.
const SupplierRow kSuppliers[] = {
    {"华东医药供应链有限公司", "HDYYGYLYXGS", "华东", "王建国", "0571-86021234", "杭州市滨江区江南大道88号", "经营"},
    {"北方医药物流有限公司", "BFYYWLYXGS", "华北", "李明", "010-67891234", "北京市大兴区物流园路6号", "经营"},
    {"南粤药业配送有限公司", "NYYYPSYXGS", "华南", "陈晓红", "020-38765432", "广州市白云区药城路18号", "经营"},
    {"华康制药有限公司", "HKZYYXGS", "华中", "刘强", "027-59876543", "武汉市东西湖区医药园1号", "生产"},
    {"济仁堂药业有限公司", "JRTYYYXGS", "西南", "张秀英", "028-85551234", "成都市温江区海峡路99号", "生产"},
};

// `supplier` is a zero-based index into kSuppliers, resolved to the drawn supplier id in
// partners(); it must stay below the number of suppliers.
struct SalesmanRow { int supplier; const char *card; const char *name; const char *tel; };
// The first entry must belong to supplier 0, since agreedPrices() pairs its card with the first
// supplier's id.
const SalesmanRow kSalesmen[] = {
    {0, "330106198507121234", "周斌", "13805712345"}, {0, "330102199002283456", "吴丽", "13905716789"},
    {1, "110105198811054321", "赵磊", "13601012345"}, {2, "440104199203157788", "黄志伟", "13802098765"},
    {3, "420106198612309876", "孙婷", "13907123456"}, {4, "510107198905201122", "杨帆", "13880012345"},
};

struct ClientRow { const char *name; const char *help; const char *area; const char *linkman; const char *tel; int level; };
// clientBills() finds its client by the name in the second row. If that name changes only here,
// the lookup finds nothing and the two bills are silently left out.
const ClientRow kClients[] = {
    {"仁和社区卫生服务站", "RHSQWSFWZ", "城东", "何医生", "0571-88112233", 0},
    {"康泰诊所", "KTZS", "城西", "马建华", "0571-88223344", 1},
    {"惠民大药房", "HMDYF", "城南", "郭芳", "0571-88334455", 2},
    {"安康门诊部", "AKMZB", "城北", "罗斌", "0571-88445566", 1},
    {"长青镇卫生院", "CQZWSY", "长青镇", "林海", "0571-88556677", 0},
};

struct BranchRow { const char *id; const char *name; int type; const char *address; const char *tel; const char *host; };
// Branch 1001 is named literally in branchPrices(). Every row added here also gives each drug one
// more set of branch prices, because drugs() reads the branch list back from the database.
const BranchRow kBranches[] = {
    {"0001", "东城分店", 0, "东城区解放路128号", "0571-87010001", "192.168.10.11"},
    {"0002", "西湖分店", 0, "西湖区文三路56号", "0571-87010002", "192.168.10.12"},
    {"0003", "滨江加盟店", 2, "滨江区长河路300号", "0571-87010003", "192.168.10.13"},
    {"1001", "城北分店", 0, "拱墅区湖州街88号", "0571-87011001", "192.168.10.21"},
};

// `birth` must be an ISO date, as it is parsed with Qt::ISODate. `points` is an amount in text
// form, from which the money spent is derived as well.
struct MemberRow { const char *name; const char *sex; const char *birth; const char *tel; const char *fd; const char *points; };
const MemberRow kMembers[] = {
    {"张伟", "男", "1968-03-12", "13906510001", "1000", "1250"}, {"王芳", "女", "1975-07-21", "13906510002", "1000", "860"},
    {"李娜", "女", "1982-11-05", "13906510003", "1000", "320"},  {"刘洋", "男", "1990-01-30", "13906510004", "0001", "45"},
    {"陈静", "女", "1958-09-17", "13906510005", "0001", "2100"}, {"杨勇", "男", "1971-05-08", "13906510006", "0002", "0"},
    {"赵敏", "女", "1986-12-24", "13906510007", "0002", "150"},  {"黄磊", "男", "1979-04-02", "13906510008", "0003", "600"},
};

// Turns a literal from the tables into an exact amount. Text that does not parse throws DbError,
// so a typing slip in a table stops the seeding before its commit instead of storing a wrong
// price.
Money money(const char *text)
{
    const auto m = Money::parse(QString::fromUtf8(text));
    if (!m)
        throw DbError(QStringLiteral("演示数据的金额'%1'无效。").arg(QString::fromUtf8(text)));
    return *m;
}

QString u8(const char *s) { return QString::fromUtf8(s); }

// A null that still carries the date type, so the parameter is bound as a date without a value.
// drugs() uses it for commissions that have no end date.
QVariant nullDate() { return QVariant(QMetaType::fromType<QDate>()); }

// A packaging rule already written to the database, kept so that drugs with the same ladder share
// it. unitIds and pack run in parallel: unitIds[i] is the unit whose size is pack.minPer(i).
struct RuleInfo {
    QString id;
    std::vector<QString> unitIds;   // smallest level first
    PackRule pack;
};

// Holds what one seeding run passes from step to step. The object is used for a single run() and
// keeps only a reference to the connection, which must outlive it; the transaction belongs to the
// caller.
class Seeder {
public:
    // The fixed seed makes the random quantities and batch ages repeat from run to run as long as
    // the order of the draws stays the same. The dates still move, since they are counted back
    // from today.
    explicit Seeder(Connection &c) : m_c(c), m_rand(20240601) {}
    void run();

private:
    void masterLists();
    // The returned reference points into m_rules, and a later call may insert and move the
    // entries. Finish with one rule before asking for the next, as drugs() does with its single
    // call per table row.
    const RuleInfo &rule(const QString &ladder);
    void drugs();
    void partners();
    void stock();
    void agreedPrices();
    void branchPrices();
    void requisitions();
    void clientBills();

    Connection &m_c;
    QRandomGenerator m_rand;
    // Filled by masterLists() and read by rule(); an empty map would make the first ladder throw.
    QHash<QString, QString> m_unitIdByName;
    QHash<QString, RuleInfo> m_rules;
    // Parallel to kMakers: entry i is the id drawn for row i.
    QStringList m_makerIds;
    // Set in partners() and needed by agreedPrices(), which therefore has to run later.
    QString m_firstSupplier;
    // What later steps need of a drug already written: lsGz is its retail counter and at the same
    // time the stock id there, xq its shelf life in months, and defaultUnit the unit that baseCost
    // is for.
    struct Made { QString mediId; QString lsGz; int xq; QString defaultUnit; Money baseCost; };
    std::vector<Made> m_drugs;
    // Taken once when the object is made, so batch dates, expiry dates and licence dates agree
    // with each other even if the run crosses midnight.
    QDate m_today = QDate::currentDate();
};

// Writes the lists that depend on nothing else and remembers the unit and maker ids. It has to
// come before drugs(), which resolves its ladders and makers through those ids.
void Seeder::masterLists()
{
    for (const ClassRow &r : kClasses)
        m_c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES (?, ?)"), {u8(r.id), u8(r.name)});
    for (const TypeRow &r : kTypes)
        m_c.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName, TypeCode) VALUES (?, ?, ?)"),
                 {u8(r.id), u8(r.name), u8(r.code)});
    for (const UnitRow &r : kUnits) {
        m_c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {u8(r.id), u8(r.name)});
        m_unitIdByName.insert(u8(r.name), u8(r.id));
    }
    // The licence numbers are spaced by how many makers are already stored, so they differ from
    // row to row: the first gets 20190000, the second 20190037. The id is appended only after the
    // insert, which keeps that count equal to the row's index.
    for (const MakerRow &r : kMakers) {
        const QString id = FormNoServer::drawCode(m_c, QStringLiteral("FACTORYA"));
        m_c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName, Memo, Xkzbh, xkzyxq, "
                                "YyZzBh, YyZyxq, GMpZsBh, GmpZsYxq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, u8(r.name), u8(r.shortName), QString(), QStringLiteral("浙%1").arg(20190000 + m_makerIds.size() * 37),
                  m_today.addYears(3), QStringLiteral("91330100MA2%1").arg(100000 + m_makerIds.size() * 911),
                  m_today.addYears(10), QStringLiteral("ZJ2021%1").arg(4000 + m_makerIds.size() * 13),
                  m_today.addYears(2)});
        m_makerIds << id;
    }
    // These two entries repeat the name and spec of two rows in kDrugs under fixed ids. drugs()
    // stores Eth_Id 0 for its drugs, so neither entry is linked to one there.
    m_c.exec(QStringLiteral("INSERT INTO Ethicals (Eth_Id, Eth_tym, Eth_spm, Eth_gg, Eth_sccj, Eth_pzwh, Eth_orbit, "
                            "Eth_UnitCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {1001, u8("复方甘草片"), u8("复方甘草片"), u8("100片"), u8(kMakers[0].name), u8("国药准字H33020001"),
              u8("一般处方药"), QStringLiteral("8100001")});
    m_c.exec(QStringLiteral("INSERT INTO Ethicals (Eth_Id, Eth_tym, Eth_spm, Eth_gg, Eth_sccj, Eth_pzwh, Eth_orbit, "
                            "Eth_UnitCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {1002, u8("氢溴酸右美沙芬糖浆"), u8("氢溴酸右美沙芬糖浆"), u8("100ml"), u8(kMakers[1].name),
              u8("国药准字H33020002"), u8("OTC甲"), QStringLiteral("8100002")});
}

// Returns the stored rule for a ladder and creates it on first use. The ladder text itself is the
// key, so three drugs with 片|[盒]6|件300 end up with one rule in the database, while any difference
// in spelling would make a second one.
const RuleInfo &Seeder::rule(const QString &ladder)
{
    auto it = m_rules.find(ladder);
    if (it != m_rules.end())
        return *it;
    const std::vector<Level> levels = parseLadder(ladder);
    RuleInfo r;
    r.pack = packRule(levels);
    r.id = FormNoServer::drawCode(m_c, QStringLiteral("PACK"));
    for (const Level &l : levels) {
        // value() gives an empty string for an unknown name. Throwing here keeps a rule from being
        // written with a level that has no unit.
        const QString unit = m_unitIdByName.value(l.unitName);
        if (unit.isEmpty())
            throw DbError(QStringLiteral("演示数据缺少单位'%1'。").arg(l.unitName));
        r.unitIds.push_back(unit);
    }
    insertRule(m_c, r.id, QStringLiteral("P") + r.id, levels, r.unitIds);
    return *m_rules.insert(ladder, r);
}

// Expands each table row into two or three drugs from different makers and writes the drug, its
// prices per packaging level, the branch prices and the base rate. It also fills m_drugs in
// creation order, which the later steps index by position. partners() must have run, or there
// would be no branches to price for.
void Seeder::drugs()
{
    // Reads the branches from the table instead of kBranches, so rows that were there before are
    // priced too. Code 1000 is left out: it gets no branch price rows.
    const QStringList branchIds = [&] {
        QStringList ids;
        const RowSet rs = m_c.query(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdID <> ? ORDER BY FdID"),
                                    {QStringLiteral("1000")});
        for (int i = 0; i < rs.count(); ++i)
            ids << rs.text(i, QStringLiteral("FdID"));
        return ids;
    }();

    BatchInsert prices(m_c, QStringLiteral("MediPriceInfo"),
                       {QStringLiteral("MediID"), QStringLiteral("UnitID"), QStringLiteral("SalePrice"),
                        QStringLiteral("BatchPrice"), QStringLiteral("BatchPrice1"), QStringLiteral("BatchPrice2")});
    BatchInsert fdPrices(m_c, QStringLiteral("MediPriceByFd"),
                         {QStringLiteral("FdID"), QStringLiteral("MediID"), QStringLiteral("UnitID"),
                          QStringLiteral("SalePrice"), QStringLiteral("BatchPrice"), QStringLiteral("BatchPrice1"),
                          QStringLiteral("BatchPrice2")});
    // Last number given per two-digit prefix. A new prefix starts from the zero that operator[]
    // inserts, so its first drug gets 0001.
    QHash<QString, int> inStoreSeq;
    const int drugCount = static_cast<int>(std::size(kDrugs));
    const QString levels = QStringLiteral("12340");
    int made = 0;
    for (int d = 0; d < drugCount; ++d) {
        const DrugRow &row = kDrugs[d];
        const RuleInfo &r = rule(u8(row.ladder));
        const PackRule &pack = r.pack;
        // Index of the base unit within the ladder, for example 1 in 粒|[盒]24|件200 and 0 in
        // [瓶]|件60. The retail and cost prices below belong to this level.
        const int base = pack.indexOf(StockLedgerTypes::UnitLevel::Base);
        std::vector<int> makers;
        for (int m = 0; m < static_cast<int>(std::size(kMakers)); ++m)
            if (kMakers[m].kind == row.kind)
                makers.push_back(m);
        // The first drugs come from three makers, the rest from two: 200 in all.
        const int variants = d < drugCount - 16 ? 3 : 2;
        for (int v = 0; v < variants; ++v) {
            // Shifting by the row index spreads the drugs over the makers: row 0 takes the first
            // three of its kind, row 1 the second to fourth. The variants of one row get different
            // makers as long as the kind has at least as many makers as there are variants.
            const int maker = makers.at((d + v) % makers.size());
            const QString mediId = FormNoServer::drawCode(m_c, QStringLiteral("Medi"));
            static const char *const factors[] = {"1.00", "0.92", "1.08"};
            // The variants differ in price by maker: 12.50 becomes 12.50, 11.50 and 13.50. Very
            // small prices can fall together after rounding, as 0.05 stays 0.05 for all three.
            const Money retail = (money(row.price) * money(factors[v])).rounded(2);
            const QString lsGz = row.kind == 0 && QByteArray(row.classId).startsWith("01") ? QStringLiteral("1")
                                                                                         : QStringLiteral("2");
            // The second digit walks through 1, 2, 3, 4, 0 with row and variant. The very first
            // drug, on counter 1, gets prefix 11 and in-store code 110001.
            const QString prefix = lsGz + levels.at((d + v) % levels.size());
            const int seq = ++inStoreSeq[prefix];
            const QString inStore = prefix + QStringLiteral("%1").arg(seq, 4, 10, QLatin1Char('0'));
            // Twelve digits go in: 692, three for the maker and six for the drug, with the check
            // digit as the thirteenth of an EAN-13. Row 0, variant 0 of the first maker gives
            // 692201001000. Multiplying the row by 10 leaves room for the variant, so two drugs
            // cannot share a number.
            const QString barcode =
                ean13(QStringLiteral("692") + u8(kMakers[maker].barcodePart)
                      + QStringLiteral("%1").arg(d * 10 + v + 1000, 6, 10, QLatin1Char('0')));
            // Built from row and variant in the same way, so it is unique as well: row 3, variant
            // 2 of a chemical drug ends in H33020032. Patent medicines have Z in place of H, and
            // devices use another form of number.
            const QString approval = row.kind == 2
                                         ? QStringLiteral("浙械注准2021%1").arg(2640000 + d * 10 + v)
                                         : QStringLiteral("国药准字%1%2").arg(row.kind == 1 ? QLatin1Char('Z')
                                                                                              : QLatin1Char('H'))
                                               .arg(33020000 + d * 10 + v);
            // The cost is 72% of retail, below the lowest wholesale price of 85%, so the sample
            // prices leave a margin at each price level. For 12.50 it is 9.00.
            const Money baseCost = (retail * money("0.72")).rounded(4);
            // Costs of the smallest and largest unit follow from the sizes in smallest units. With
            // 24 capsules to a box and 200 boxes to a case, 9.00 a box gives 9.00 × 1 / 24 =
            // 0.3750 a capsule and 9.00 × 4800 / 24 = 1800 a case. Multiplying before dividing
            // keeps the rounding of the quotient from being magnified.
            const Money minCost = (baseCost * pack.minPer(0) / pack.minPerBase()).rounded(4);
            const Money maxCost = (baseCost * pack.minPerMax() / pack.minPerBase()).rounded(4);
            // Shelf life in months, stored with the drug and used again in stock() to work out
            // expiry dates.
            const int xq = row.kind == 2 ? 60 : (row.kind == 1 ? 36 : 24);
            const QString maker_id = m_makerIds.at(maker);
            // The values must stay in the order of the column list. Some follow from the running
            // count `made`: the shelf place has 20 slots to a row, so drug 45 gets row 03, slot
            // 06. The points are the retail price without its fraction, 12.50 giving 12 and a
            // price below 1 giving 0; stock() later picks the gifts by these points.
            m_c.exec(QStringLiteral(
                         "INSERT INTO MediInfo (MediID, MediName, EMediName, LMediName, FactID, HelpWord1, HelpWord2, "
                         "HelpWord3, ClassID, TypeID, Spec, UnitConvertID, DefaultUnit, BatchSale, IsBind, "
                         "MaxCostPrice, BaseCostPrice, MinCostPrice, MaxUnitID, BaseUnitID, MinUnitID, AllowNo, Memo, "
                         "CustomID, SaleType, YHMonth, Hwh, HyJf, Xq, Tcbl, JyFs, Stock, Bzh, Sms, HpJ, Wjpw, Zlbz, "
                         "CfLb, Eth_Id, Eth_UnitCode, LsGz, CbBl, UserID, CreateDate) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                         "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {mediId, u8(row.name), u8(row.english), u8(row.name), maker_id, u8(row.help), inStore, barcode,
                      u8(row.classId), u8(row.typeId), u8(row.spec), r.id, r.unitIds[base], 1, 0,
                      maxCost.toStored(), baseCost.toStored(), minCost.toStored(), r.unitIds.back(),
                      r.unitIds[base], r.unitIds.front(), approval, QString(),
                      // Every tenth drug is a special-price drug.
                      made % 10 == 9 ? QStringLiteral("是") : QStringLiteral("否"), row.saleType,
                      row.kind == 2 ? 0 : 90, QStringLiteral("%1-%2-%3").arg(lsGz).arg(made / 20 + 1, 2, 10, QLatin1Char('0')).arg(made % 20 + 1, 2, 10, QLatin1Char('0')),
                      Money::fromInt(retail.raw() / Money::Scale).toStored(), xq, Money::fromInt(made % 7 == 0 ? 2 : 0).toStored(),
                      QStringLiteral("现金"), QStringLiteral("4"), QStringLiteral("有"), QStringLiteral("有"),
                      QStringLiteral("无"), QStringLiteral("有"), QStringLiteral("有"), u8(row.cfLb), 0, QString(),
                      lsGz, money("0.15").toStored(), QStringLiteral("0001"), QDateTime::currentDateTime()});
            // One price row per packaging level. From 12.50 a box of 24, the capsule comes to 0.52
            // and the case of 200 boxes to 2500.00. The three other prices are taken from the
            // rounded sale price, so the case has 2125.00, 2250.00 and 2375.00. Each branch starts
            // with the same figures as the store.
            for (int i = 0; i < pack.levelCount(); ++i) {
                // Prices of the other units follow the base unit's by the ladder.
                const Money sale = (retail * pack.minPer(i) / pack.minPerBase()).rounded(2);
                const Money batch = (sale * money("0.85")).rounded(2);
                const Money batch1 = (sale * money("0.90")).rounded(2);
                const Money member = (sale * money("0.95")).rounded(2);
                prices.add({mediId, r.unitIds[i], sale.toStored(), batch.toStored(), batch1.toStored(),
                            member.toStored()});
                for (const QString &fd : branchIds)
                    fdPrices.add({fd, mediId, r.unitIds[i], sale.toStored(), batch.toStored(), batch1.toStored(),
                                  member.toStored()});
            }
            // Number of base units in the largest unit: 4800 / 24 = 200 boxes in the case, or 120
            // for a ladder whose base is the single tablet and whose largest unit is a box of 10
            // strips of 12.
            m_c.exec(QStringLiteral("INSERT INTO baserate (MediId, BaseRate) VALUES (?, ?)"),
                     {mediId, (pack.minPerMax() / pack.minPerBase()).toStored()});
            m_drugs.push_back({mediId, lsGz, xq, r.unitIds[base], baseCost});
            ++made;
        }
    }
    // Both batches have to be written out before the method ends: branchPrices() updates these
    // branch rows, and clientBills() joins the price rows to find a suitable drug.
    prices.flush();
    fdPrices.flush();

    // A few commission drugs and stock warning limits.
    for (int i = 0; i < 6; ++i) {
        // Steps of 31 spread the choice over the list: with 200 drugs it takes positions 0, 31,
        // 62, 93, 124 and 155. The modulo keeps the index valid for a shorter list, but an empty
        // one would divide by zero.
        const Made &d = m_drugs.at(static_cast<size_t>(i * 31 % m_drugs.size()));
        m_c.exec(QStringLiteral("INSERT INTO DeductMedi (MediID, UnitID, DeductMoney, StartTime, EndTime, ControlType, "
                                "ControlQuan) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {d.mediId, d.defaultUnit, money(i % 2 ? "0.50" : "1.00").toStored(), m_today.addDays(-30), nullDate(),
                  i == 0 ? 1 : 0, Money::fromInt(i == 0 ? 2 : 0).toStored()});
    }
    // Takes positions 0, 9, 18 and so on up to 198, which is 23 of the 200 drugs. The last drug,
    // the one running short, is not among them. The limits are in base units.
    for (size_t i = 0; i < m_drugs.size(); i += 9)
        m_c.exec(QStringLiteral("INSERT INTO StockLimit (MediID, UnitID, HiLimit, LowLimit) VALUES (?, ?, ?, ?)"),
                 {m_drugs[i].mediId, m_drugs[i].defaultUnit, Money::fromInt(500).toStored(),
                  Money::fromInt(20).toStored()});
}

// Gives the first twelve drugs a purchase price 2% under their cost, rounded to cents: a cost of
// 9.00 becomes 8.82. Needs m_firstSupplier from partners() and the costs gathered in drugs().
void Seeder::agreedPrices()
{
    // Agreed purchase prices of the first salesman of the first supplier.
    for (size_t i = 0; i < 12 && i < m_drugs.size(); ++i)
        m_c.exec(QStringLiteral("INSERT INTO GhsJsMedi (ghsid, card, MediId, Jhbaseprice) VALUES (?, ?, ?, ?)"),
                 {m_firstSupplier, u8(kSalesmen[0].card), m_drugs[i].mediId,
                  (m_drugs[i].baseCost * money("0.98")).rounded(2).toStored()});
}

// Writes warehouses, branches, suppliers with their salesmen, clients and members. It runs before
// drugs(), which reads the branches back, and the ids drawn for suppliers are kept only long
// enough to attach the salesmen, apart from the first.
void Seeder::partners()
{
    for (const StockRow &s : kStocks)
        m_c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType, Memo) VALUES (?, ?, ?, ?)"),
                 {u8(s.id), u8(s.name), s.type, u8(s.memo)});
    // Branch rows carry no database password: it is typed in the branch dialog.
    for (const BranchRow &b : kBranches)
        m_c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, address, telephone, iporwebname, memo, FdType, "
                                "localflag, FdDatabase, PWD, DataPort, Loginname, TimeOut) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"),
                 {u8(b.id), u8(b.name), u8(b.address), u8(b.tel), u8(b.host), QString(), b.type,
                  QStringLiteral("Corvalis"), QString(), QStringLiteral("5432"), QStringLiteral("corvalis"), 30});

    QStringList supplierIds;
    const QDateTime now = QDateTime::currentDateTime();
    for (const SupplierRow &s : kSuppliers) {
        const QString id = FormNoServer::drawCode(m_c, QStringLiteral("GHSAAAAA"));
        m_c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName, HelpCode, CreateDate, LocalInfo, LinkMan, Fax, "
                                "Telephone, Address, Memo, GhsType, Yyzz, MediJyzXkz, Gsp, SwDjz, Zlbzxy, Hgghfda, "
                                "Zltxzm, Ybnsr, XkZBh, Yyzzbh, GspGmpBh, HtFrom, HtTo) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, u8(s.name), u8(s.help), now, u8(s.area), u8(s.linkman), u8(s.tel), u8(s.tel), u8(s.address),
                  QString(), u8(s.type), m_today.addYears(5), m_today.addYears(3), m_today.addYears(2),
                  m_today.addYears(5), m_today.addYears(1), QStringLiteral("有"), QStringLiteral("有"),
                  QStringLiteral("是"), QStringLiteral("浙AA5710%1").arg(supplierIds.size() + 1),
                  QStringLiteral("913301007%1").arg(40000000 + supplierIds.size() * 7),
                  QStringLiteral("A-ZJ-2022-%1").arg(100 + supplierIds.size()), m_today.addMonths(-6),
                  m_today.addMonths(18)});
        // Appended in table order, so that a salesman's supplier index finds the right id. The
        // size of the list also numbers the licences above, which is why the append comes after
        // the insert.
        supplierIds << id;
    }
    // at(0) requires at least one row in kSuppliers.
    m_firstSupplier = supplierIds.at(0);
    for (const SalesmanRow &s : kSalesmen)
        m_c.exec(QStringLiteral("INSERT INTO GhsYwy (GHSID, card, ywyname, telephone, wts) VALUES (?, ?, ?, ?, ?)"),
                 {supplierIds.at(s.supplier), u8(s.card), u8(s.name), u8(s.tel), m_today.addYears(1)});
    for (const ClientRow &cl : kClients)
        m_c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName, HelpCode, CreateDate, LocalInfo, LinkMan, "
                                "Telephone, BatchLevel, Address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {FormNoServer::drawCode(m_c, QStringLiteral("CLIENTAA")), u8(cl.name), u8(cl.help), now,
                  u8(cl.area), u8(cl.linkman), u8(cl.tel), cl.level, u8(cl.area)});
    // The amount spent is set to 2.5 for each point, so 1250 points go with 3125 and a member
    // without points has spent nothing.
    for (const MemberRow &m : kMembers)
        m_c.exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, Sex, CsDate, CardId, TelePhone, Address, HyXfMoney, "
                                "HyJf, Createdate, UsingFlag, UserID, FdID, Memo) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', ?, ?, ?)"),
                 {QStringLiteral("8800") + FormNoServer::drawCode(m_c, QStringLiteral("HYAAAAAA")), u8(m.name),
                  u8(m.sex), QDate::fromString(u8(m.birth), Qt::ISODate), QString(), u8(m.tel), QString(),
                  (money(m.points) * money("2.5")).toStored(), money(m.points).toStored(), now,
                  QStringLiteral("0001"), u8(m.fd), QString()});
}

// Opening stock: two batches in the central store, one on the drug's retail
// counter, one in the wholesale store for every third drug. A few batches are
// close to their expiry so the expiry tools have something to show.
void Seeder::stock()
{
    std::vector<StockLine> lines;
    for (size_t i = 0; i < m_drugs.size(); ++i) {
        const Made &d = m_drugs[i];
        // This drug gets nothing but ShortStock base units on its counter, no central or wholesale
        // batch. An extra batch would end the shortage that the requisition rows are built on. The
        // `continue` skips the ordinary batches.
        if (i + 1 == m_drugs.size()) {
            // The last drug runs short on its counter (see requisitions()).
            StockLine l;
            l.stockId = d.lsGz;
            l.mediId = d.mediId;
            l.batchNo = m_today.addDays(-90).toString(QStringLiteral("yyMMdd")) + QStringLiteral("01");
            l.usefulDate = m_today.addDays(-90).addMonths(d.xq).addDays(-1);
            l.quantity = Money::fromInt(DemoRequisitions::ShortStock);
            l.level = StockLedgerTypes::UnitLevel::Base;
            lines.push_back(l);
            continue;
        }
        // Adds one batch of the current drug, with a random quantity from lo to hi, both included:
        // bounded() excludes its limit, hence the + 1.
        auto batch = [&](const QString &stockId, int lo, int hi, int ageDays) {
            const QDate made = m_today.addDays(-ageDays);
            StockLine l;
            l.stockId = stockId;
            l.mediId = d.mediId;
            // Production date plus a two-digit suffix from 10 to 99 taken from the drug's
            // position. The suffix is the same for all batches of one drug, so only the date tells
            // them apart within a store.
            l.batchNo = made.toString(QStringLiteral("yyMMdd")) + QStringLiteral("%1").arg(i % 90 + 10);
            // The last usable day is the day before the shelf life is completed: made on 1 March
            // with 24 months, a batch is good until the last day of February two years later.
            l.usefulDate = made.addMonths(d.xq).addDays(-1);
            l.quantity = Money::fromInt(lo + static_cast<int>(m_rand.bounded(hi - lo + 1)));
            l.level = StockLedgerTypes::UnitLevel::Base;
            lines.push_back(l);
        };
        // Every 17th drug gets a nearly expired batch. With 24 months it is 24 × 30 − 40 = 680
        // days old, which leaves about 50 days; with 60 months about 65 are left. The others are
        // 200 to 399 days old. The second central batch is at most 139 days old, so the two never
        // share a batch number.
        const int older = i % 17 == 0 ? d.xq * 30 - 40 : 200 + static_cast<int>(m_rand.bounded(200));
        batch(QStringLiteral("4"), 40, 300, older);
        batch(QStringLiteral("4"), 40, 300, 20 + static_cast<int>(m_rand.bounded(120)));
        batch(d.lsGz, 5, 60, 60 + static_cast<int>(m_rand.bounded(150)));
        // Only these drugs can be sold from the wholesale store, so clientBills() finds its batch
        // among them.
        if (i % 3 == 0)
            batch(QStringLiteral("3"), 20, 200, 30 + static_cast<int>(m_rand.bounded(90)));
    }
    StockLedger(m_c).bulkAdd(lines);

    // A few gifts in the gift room, one of them worth 10 points a unit, so
    // the gifts-out window can be walked.
    const RowSet gifts = m_c.query(QStringLiteral("SELECT MediID FROM MediInfo WHERE HyJf = ? UNION ALL "
                                                  "SELECT MediID FROM (SELECT MediID FROM MediInfo WHERE HyJf BETWEEN ? AND ? "
                                                  "AND HyJf <> ? ORDER BY MediID LIMIT 3) G"),
                                   {Money::fromInt(10).toStored(), Money::fromInt(3).toStored(), Money::fromInt(30).toStored(),
                                    Money::fromInt(10).toStored()});
    std::vector<StockLine> giftLines;
    // At most four gifts are stocked, however many rows the query returns; with no rows the list
    // stays empty.
    for (int g = 0; g < gifts.count() && g < 4; ++g) {
        StockLine l;
        l.stockId = QStringLiteral("5");
        l.mediId = gifts.value(g, 0).toString();
        l.batchNo = m_today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("ZP");
        l.usefulDate = m_today.addYears(2);
        l.quantity = Money::fromInt(50);
        l.level = StockLedgerTypes::UnitLevel::Base;
        giftLines.push_back(l);
    }
    // Gifts are booked to the ledger's gift table, apart from the ordinary stock written above.
    StockLedger(m_c, StockLedgerTypes::StockTable::Gift).bulkAdd(giftLines);
}

// Two checked bills of 康泰诊所 waiting for settlement: a sale of 100.00 from
// the wholesale store and a return of 30.00 from it, both through the
// bills' own save and check (stock through the ledger, the client's sums).
void Seeder::clientBills()
{
    const QVariant client = m_c.scalar(QStringLiteral("SELECT ClientID FROM Client WHERE ClientName = ?"), {u8("康泰诊所")});
    // Looks for a wholesale batch with at least the 10 base units to be sold, of a drug whose two
    // wholesale prices are no higher than the 10.00 charged. As cost is 72% of retail and the
    // first wholesale price 85%, the sale is then above cost too. The ordering makes the choice
    // repeatable for the same data.
    const RowSet pick = m_c.query(
        QStringLiteral("SELECT S.MediID, S.BatchNo, D.UnitID FROM Stock S INNER JOIN MediInfo M ON M.MediID = S.MediID "
                       "INNER JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID AND D.IsBase = 1 "
                       "INNER JOIN MediPriceInfo P ON P.MediID = S.MediID AND P.UnitID = D.UnitID "
                       "WHERE S.StockID = '3' AND S.BaseConvert >= ? AND P.BatchPrice <= ? AND P.BatchPrice1 <= ? "
                       "ORDER BY S.MediID, S.BatchNo LIMIT 1"),
        {Money::fromInt(10).toStored(), Money::fromInt(10).toStored(), Money::fromInt(10).toStored()});
    if (!client.isValid() || pick.isEmpty())
        return;
    // Trimmed so that padding in the stored id does not get into the bill headers.
    const QString clientId = client.toString().trimmed();
    const QString mediId = pick.text(0, QStringLiteral("MediID"));
    const QString batchNo = pick.text(0, QStringLiteral("BatchNo"));
    const QString unitId = pick.text(0, QStringLiteral("UnitID"));
    const QString user = QStringLiteral("0001");
    const QString saleNo = FormNoServer::drawBillNo(m_c, QStringLiteral("BS"), QStringLiteral("1000"), m_today);
    SaleBill::Header sale;
    sale.formNo = saleNo;
    sale.clientId = clientId;
    sale.operId = user;
    sale.salerId = user;
    sale.jkfs = QStringLiteral("1");
    // Ten base units at 10.00 make the 100.00 of the sale, taken from the batch just picked in
    // store 3.
    SaleBill::write(m_c, sale, {{mediId, batchNo, unitId, Money::fromInt(10), Money::fromInt(10), QString(), QStringLiteral("3")}},
                    true, user);
    // Anything but 0 means the bill was not checked. Throwing leaves the whole seeding
    // uncommitted, instead of a bill that could not be settled.
    if (SaleBill::check(m_c, saleNo, user) != 0)
        throw DbError(QStringLiteral("演示批发销售单没有复核。"));
    const QString returnNo = FormNoServer::drawBillNo(m_c, QStringLiteral("BT"), QStringLiteral("1000"), m_today);
    ReturnBill::Header back;
    back.formNo = returnNo;
    back.clientId = clientId;
    // Ties the return to the sale above, which is why that one is saved and checked first.
    back.saleNo = saleNo;
    back.operId = user;
    back.returnerId = user;
    // Same batch and unit as the sale; 10 × 3 gives the 30.00, so 70.00 of the sale remains for
    // the settlement.
    ReturnBill::write(m_c, back,
                      {{mediId, batchNo, unitId, Money::fromInt(10), Money(), Money::fromInt(10), Money::fromInt(3),
                        QStringLiteral("3")}},
                      true);
    if (ReturnBill::check(m_c, returnNo, user) != 0)
        throw DbError(QStringLiteral("演示批发退货单没有复核。"));
}

// The order is fixed by what the steps read. Units and makers come before drugs, branches before
// the prices written per branch, drugs before anything that uses m_drugs, and stock before the
// requisitions and bills that take goods out of it.
void Seeder::run()
{
    masterLists();
    partners();
    drugs();
    agreedPrices();
    branchPrices();
    stock();
    requisitions();
    clientBills();
    DemoPharmacist::seed(m_c);
}

// Branch 1001 has its own price list for the first drugs: sale 15 and
// transfer 10 per base unit.
void Seeder::branchPrices()
{
    for (size_t i = 0; i < 3 && i < m_drugs.size(); ++i)
        m_c.exec(QStringLiteral("UPDATE MediPriceByFd SET SalePrice = ?, BatchPrice = ? WHERE FdID = '1001' AND MediID = ? "
                                "AND UnitID = ?"),
                 {Money::fromInt(15).toStored(), Money::fromInt(10).toStored(), m_drugs[i].mediId, m_drugs[i].defaultUnit});
}

// Hands over the last drug as the short one, matching the special case in stock(), and the first
// four as those the branches ask for. m_drugs must not be empty, because back() is called on it.
void Seeder::requisitions()
{
    auto drug = [](const Made &d) { return DemoRequisitions::Drug{d.mediId, d.lsGz, d.baseCost}; };
    std::vector<DemoRequisitions::Drug> asked;
    // i + 1 < size keeps the last drug out of this list even if the catalogue were cut to a few
    // rows, so one drug never plays both parts.
    for (size_t i = 0; i < 4 && i + 1 < m_drugs.size(); ++i)
        asked.push_back(drug(m_drugs[i]));
    DemoRequisitions::seed(m_c, drug(m_drugs.back()), asked);
}
}

// Returns true when the sample data was written and false when the database already had drugs. An
// exception from any step leaves before the commit.
bool DemoStore::seed(Connection &c)
{
    // Opened before the lock, so that the lock, the test for drugs and all inserts fall into the
    // same transaction.
    Transaction t(c);
    // Two workstations starting on one new server database: the second waits
    // here and then finds the drugs of the first.
    Migrations::lock(c);
    // Tested only once the lock is held. Testing earlier would let two stations both see an empty
    // database and both fill it.
    if (hasDrugs(c)) {
        // Nothing written; committing keeps a caller's transaction usable.
        t.commit();
        return false;
    }
    Seeder(c).run();
    t.commit();
    // The demo pharmacist's finger for the folder reader, when the folder is
    // new; and the station reads it unless a reader was chosen already.
    const QString fingers = programFile(QStringLiteral("fingers"));
    if (!QFileInfo::exists(fingers))
        DemoPharmacist::writeFingers(fingers);
    DemoPharmacist::chooseFolderReader(programFile(QStringLiteral("Velmora.Ini")));
    return true;
}
