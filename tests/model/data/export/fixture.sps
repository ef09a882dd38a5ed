Variable Labels
 q1 "[q1] :: Your gender?"
 q2.1 "[COL_1] :: Colours you like_1"
 q2.2 "[COL_2] :: Colours you like_2"
 E3 "[q3ez0] :: Rate the <p>product</p> - OR"
 q3e1 "[q3e1] :: Rate the <p>product</p> - Taste"
 q3e2 "[q3e2] :: Rate the <p>product</p> - Price"
 q3ez1 "[q3e-1] :: Rate the <p>product</p> - "
 q4.z1 "[LOOP_z1] :: Brands - OR_1"
 q4.z2 "[LOOP_z2] :: Brands - OR_2"
 q5_z1 "[q5s100001] :: Bought it? : Brand A"
 q5_z2 "[q5s100002] :: Bought it? : Brand B"
 q7.1 "[q7_1] :: Say ""why""_1"
 q7.2 "[q7_2] :: Say ""why""_2"
 q8 "[q8] :: Never asked"
 q9.1 "[q9_1] :: Where is it kept?_1"
 q9.2 "[q9_2] :: Where is it kept?_2"
 q10 "[q10] :: Income"
 .

Value Labels 
 /q4.z1,q4.z2
 100001   "Brand A"
 100002   "Brand B"
 /q1
 1   "Male"
 2   "Female"
 /q2.1,q2.2
 1   "Red"
 2   "Green"
 3   "Blue"
 /q3e1,q3e2,q3ez1
 1   "Good"
 2   "Bad"
 /q5_z1,q5_z2
 1   "Yes"
 2   "No"
 /q8
 1   "A"
 2   "It's `special'"
 3   "Costs $5"
 4   "One; two"
 /E3
 100005   "Smell"
 /q7.1,q7.2
 1   "Price"
 99008   "Other"
 100010   "He said 'hi'"
 100011   "line1\nline2"
 /q9.1,q9.2
 100012   "a\nb\nc"
 100013   "C:\new\folder"
 100014   "éééééééééééééééééééééééééééééééééééééééééééééééééé한한한한한한"
 .
