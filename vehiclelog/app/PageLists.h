// Every page class of the main window (the factory and the refreshes need them all).
#pragma once

#include "vehiclelog/app/CalendarPage.h"
#include "vehiclelog/app/CarInfoPage.h"
#include "vehiclelog/app/DashboardPage.h"
#include "vehiclelog/app/ExpenseFormPage.h"
#include "vehiclelog/app/FuelEditPage.h"
#include "vehiclelog/app/ItemStatusPage.h"
#include "vehiclelog/app/RecordListPage.h"
#include "vehiclelog/app/RecordViewPage.h"
#include "vehiclelog/app/ReplaceEditPage.h"
#include "vehiclelog/app/ReplaceHistoryPage.h"
#include "vehiclelog/app/ReplaceViewPage.h"
#include "vehiclelog/app/SettingPage.h"
#include "vehiclelog/app/SpareCycleEditPage.h"
#include "vehiclelog/app/SpareCycleListPage.h"
#include "vehiclelog/app/SpareListPage.h"
